# `cmake --install`: the launcher, its desktop entry, icons and AppStream metadata.
include(GNUInstallDirs)

install(TARGETS velmor-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/com.velmor.launcher.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/com.velmor.launcher.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  set(icon ${CMAKE_SOURCE_DIR}/page/icons/hicolor/${size}x${size}/apps/com.velmor.launcher.png)
  if(EXISTS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endif()
endforeach()
