# The per-user installer, velmor-launcher-<version>-setup.exe in the build
# folder, made by NSIS (data/windows/installer.nsi) with every build. It holds
# a stripped copy of the launcher and no portable.txt: the installed copy keeps
# the game in the player's data folder.
find_program(VELMOR_MAKENSIS makensis REQUIRED)

set(VELMOR_INSTALLER ${CMAKE_BINARY_DIR}/velmor-launcher-${VELMOR_VERSION}-setup.exe)
set(installed_launcher ${CMAKE_BINARY_DIR}/windows/installed/velmor-launcher.exe)
set(installer_script ${CMAKE_SOURCE_DIR}/data/windows/installer.nsi)

add_custom_command(
  OUTPUT ${installed_launcher}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/windows/installed
  COMMAND ${CMAKE_STRIP} --strip-all -o ${installed_launcher} $<TARGET_FILE:velmor-launcher>
  DEPENDS velmor-launcher
  COMMENT "Stripping the launcher for the installer"
  VERBATIM)

add_custom_command(
  OUTPUT ${VELMOR_INSTALLER}
  # -WX: a warning (an unused value, a missing file) fails the build. makensis
  # reads its arguments in the locale's character set, and stops on the
  # copyright sign under the C locale.
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
    ${VELMOR_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8
    -DVERSION=${VELMOR_VERSION}
    -DVERSION_QUAD=${VELMOR_VERSION_QUAD}
    -DPRODUCT_NAME=${VELMOR_PRODUCT_NAME}
    -DPUBLISHER=${VELMOR_PUBLISHER}
    -DFILE_DESCRIPTION=${VELMOR_FILE_DESCRIPTION}
    -DCOPYRIGHT=${VELMOR_COPYRIGHT}
    -DLAUNCHER=${installed_launcher}
    -DICON=${VELMOR_ICON}
    -DOUTFILE=${VELMOR_INSTALLER}
    ${installer_script}
  DEPENDS ${installer_script} ${installed_launcher} ${VELMOR_ICON}
  COMMENT "Making the installer velmor-launcher-${VELMOR_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(velmor_installer ALL DEPENDS ${VELMOR_INSTALLER})
