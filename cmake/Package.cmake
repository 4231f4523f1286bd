# `cmake --build <build folder> --target package`: the Debian package,
# velmor-launcher_<version>_amd64.deb in the build folder, holding what
# cmake/Install.cmake installs under /usr, with the executable stripped.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmor-launcher)
set(CPACK_PACKAGE_VERSION ${VELMOR_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmor Studios")
set(CPACK_PACKAGE_CONTACT "${VELMOR_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Not "games": Debian keeps that section for games installed in /usr/games, and the
# launcher is a program in /usr/bin that fetches and starts one.
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the shared libraries the executable links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The game client is a Java archive; without a runtime the launcher still updates it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "default-jre | java-runtime")
# The synopsis is the project's description; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Keeps the Velmor Kvir game client current (each download is
checked against its SHA-256 digest before it is installed), keeps up to ten
saved characters, starts the game with Java, one character or two at once,
and shows the game site's news.")

if(VELMOR_APT_SOURCE)
  # The apt source and its key (cmake/AptSource.cmake) besides everything else.
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};apt_source;/")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/generated/apt/conffiles
      ${CMAKE_BINARY_DIR}/generated/apt/preinst ${CMAKE_BINARY_DIR}/generated/apt/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()

include(CPack)
