# What the Windows build takes from outside the cross compiler: the JSON
# library's headers (header-only, shared with the native build), the WebView2
# SDK's headers, GoogleTest built from source, and for the tests wine and the
# local game site of a native build.

# Only the JSON headers, not the native include folder beside them.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${host_headers})
find_path(VELMOR_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(CREATE_LINK ${VELMOR_JSON_INCLUDE_DIR}/nlohmann ${host_headers}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${host_headers})

include(cmake/WebView2Sdk.cmake)

# The local game site is a native program, the one a native build made; a
# launcher built for it trusts that build's release key.
set(VELMOR_GAME_SITE ${CMAKE_SOURCE_DIR}/build/game-site/velmor-game-site CACHE FILEPATH
    "The velmor-game-site program of a native build, which the Windows launcher and tests talk to")
cmake_path(GET VELMOR_GAME_SITE PARENT_PATH site_folder)
cmake_path(GET site_folder PARENT_PATH native_build)
set(VELMOR_LOCAL_RELEASE_PUBLIC_KEY ${native_build}/local-release-key/local-site.pub)

# The tests run under wine, in a prefix of their own inside the build folder.
if(CMAKE_CROSSCOMPILING)
  set(VELMOR_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(VELMOR_WINE_RUN ${CMAKE_SOURCE_DIR}/tests/support/wine-run.sh)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMOR_WINE_RUN} ${VELMOR_WINE_PREFIX})
endif()

# GoogleTest from Debian's sources, built by the cross compiler with its own
# warning settings rather than the project's.
macro(velmor_windows_test_dependencies)
  set(VELMOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source folder")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  get_directory_property(project_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${VELMOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${project_options}")

  if(NOT EXISTS ${VELMOR_GAME_SITE})
    message(WARNING "No native game site at ${VELMOR_GAME_SITE}: build the default preset first "
                    "(scripts/build.sh default); the site tests fail without it")
  endif()
  add_executable(velmor-game-site IMPORTED)
  set_target_properties(velmor-game-site PROPERTIES IMPORTED_LOCATION ${VELMOR_GAME_SITE})
  set(VELMOR_GAME_SITE_CONTENT ${site_folder}/content)
  set(VELMOR_DEMO_CLIENT_JAR ${site_folder}/demo-client/client.jar)
endmacro()
