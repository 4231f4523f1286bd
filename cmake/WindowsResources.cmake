# The Windows launcher's resources: the icon (made from the desktop icon's
# PNGs), the version information from VELMOR_VERSION and the application
# manifest, compiled by windres. The names and version here are also the
# installer's (cmake/WindowsInstaller.cmake).
enable_language(RC)

set(VELMOR_PRODUCT_NAME "Velmor Launcher")
set(VELMOR_PUBLISHER "Velmor Studios")
set(VELMOR_FILE_DESCRIPTION "${PROJECT_DESCRIPTION}")
set(VELMOR_COPYRIGHT "Copyright © 2025-2026 Velmor Studios")
string(REPLACE "." "," VELMOR_VERSION_COMMAS "${VELMOR_VERSION_QUAD}")

set(windows_data ${CMAKE_SOURCE_DIR}/data/windows)
set(windows_out ${CMAKE_BINARY_DIR}/windows)

# PNG images inside the icon, smallest first; Windows picks the size it draws.
find_program(VELMOR_HOST_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(icon_images "")
foreach(size 16 32 48 256)
  list(APPEND icon_images ${CMAKE_SOURCE_DIR}/page/icons/hicolor/${size}x${size}/apps/com.velmor.launcher.png)
endforeach()
set(VELMOR_ICON ${windows_out}/velmor-launcher.ico)
add_custom_command(
  OUTPUT ${VELMOR_ICON}
  COMMAND ${VELMOR_HOST_PYTHON} ${windows_data}/make-icon.py ${VELMOR_ICON} ${icon_images}
  DEPENDS ${windows_data}/make-icon.py ${icon_images}
  COMMENT "Making the launcher's Windows icon"
  VERBATIM)
add_custom_target(velmor_windows_icon DEPENDS ${VELMOR_ICON})

set(VELMOR_MANIFEST ${windows_out}/velmor-launcher.manifest)
configure_file(${windows_data}/velmor-launcher.manifest.in ${VELMOR_MANIFEST} @ONLY)
set(resource_script ${windows_out}/velmor-launcher.rc)
configure_file(${windows_data}/velmor-launcher.rc.in ${resource_script} @ONLY)

# Compiles the resources into the given program.
function(velmor_add_windows_resources target)
  target_sources(${target} PRIVATE ${resource_script})
  # windres reports no dependencies of its own: the icon and manifest are named here.
  set_source_files_properties(${resource_script} PROPERTIES OBJECT_DEPENDS "${VELMOR_ICON};${VELMOR_MANIFEST}")
  add_dependencies(${target} velmor_windows_icon)
endfunction()
