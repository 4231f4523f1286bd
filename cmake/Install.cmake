# `cmake --install`: the launcher, its desktop entry, icons, AppStream metadata,
# manual page and licence. The files that carry the version are generated from
# the project's version, so it is set in one place: project() in CMakeLists.txt.
include(GNUInstallDirs)

# The day this version was released, as the metadata and the manual page show it.
set(VELMOR_RELEASE_DATE "2026-12-16")
set(VELMOR_PACKAGE_MAINTAINER "Velmor Studios <launcher@velmor.invalid>")

execute_process(
  COMMAND date --utc --rfc-email --date "${VELMOR_RELEASE_DATE} 12:00:00"
  OUTPUT_VARIABLE VELMOR_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(data_out ${CMAKE_BINARY_DIR}/generated/data)
configure_file(data/com.velmor.launcher.metainfo.xml.in ${data_out}/com.velmor.launcher.metainfo.xml @ONLY)
configure_file(data/velmor-launcher.6.in ${data_out}/velmor-launcher.6 @ONLY)
configure_file(data/package/changelog.in ${data_out}/changelog @ONLY)

# Manual pages and the changelog are installed compressed, without a time stamp
# in the gzip header, so that the same sources give the same package.
find_program(VELMOR_GZIP gzip REQUIRED)
set(compressed "")
foreach(file velmor-launcher.6 changelog)
  add_custom_command(
    OUTPUT ${data_out}/${file}.gz
    COMMAND ${VELMOR_GZIP} --best --no-name --force --keep ${data_out}/${file}
    DEPENDS ${data_out}/${file}
    VERBATIM)
  list(APPEND compressed ${data_out}/${file}.gz)
endforeach()
add_custom_target(velmor_install_data ALL DEPENDS ${compressed})

install(TARGETS velmor-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/com.velmor.launcher.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${data_out}/com.velmor.launcher.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/page/icons/hicolor/${size}x${size}/apps/com.velmor.launcher.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${data_out}/velmor-launcher.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/package/copyright ${data_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmor-launcher)
