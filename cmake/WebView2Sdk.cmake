# The WebView2 SDK's headers for the Windows window shell. VELMOR_WEBVIEW2_SDK_DIR
# names a folder with include/WebView2.h, or an unpacked NuGet package (with
# build/native/include/WebView2.h). Without one, the pinned package is fetched
# from NuGet and its headers checked against their known digests.
# Sets VELMOR_WEBVIEW2_INCLUDE_DIRS and VELMOR_WEBVIEW2_TARGET_VERSION.

set(webview2_version 1.0.3719.77)
set(webview2_header_digests
  WebView2.h 1a5302cbeaa8a6f57e7a620d97951b17802d524aea30764195d43fa028b20106
  WebView2EnvironmentOptions.h 1ffe566147279be44487fcf7b9b6765e7a4d83148bbb5907d327c593c2866472)

function(velmor_webview2_headers folder out)
  foreach(candidate ${folder}/include ${folder}/build/native/include)
    if(EXISTS ${candidate}/WebView2.h)
      set(${out} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

if(VELMOR_WEBVIEW2_SDK_DIR)
  velmor_webview2_headers(${VELMOR_WEBVIEW2_SDK_DIR} webview2_include)
  if(NOT webview2_include)
    message(FATAL_ERROR "VELMOR_WEBVIEW2_SDK_DIR=${VELMOR_WEBVIEW2_SDK_DIR} holds no include/WebView2.h")
  endif()
else()
  set(package ${CMAKE_BINARY_DIR}/webview2-sdk)
  velmor_webview2_headers(${package} webview2_include)
  if(NOT webview2_include)
    message(STATUS "Fetching the WebView2 SDK ${webview2_version} from NuGet")
    file(DOWNLOAD https://www.nuget.org/api/v2/package/Microsoft.Web.WebView2/${webview2_version}
         ${package}.nupkg TIMEOUT 120 STATUS fetched)
    list(GET fetched 0 fetch_status)
    if(NOT fetch_status EQUAL 0)
      file(REMOVE ${package}.nupkg)
      list(GET fetched 1 fetch_error)
      message(FATAL_ERROR "The WebView2 SDK could not be fetched (${fetch_error}). Set VELMOR_WEBVIEW2_SDK_DIR "
                          "(or the environment variable of that name) to a folder holding include/WebView2.h.")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${package}.nupkg DESTINATION ${package} PATTERNS build/native/include/*)
    set(webview2_include ${package}/build/native/include)
    # Only headers with the known digests: a package changed in transit is not built against.
    set(index 0)
    while(index LESS 4)
      math(EXPR digest_index "${index} + 1")
      list(GET webview2_header_digests ${index} header)
      list(GET webview2_header_digests ${digest_index} expected)
      file(SHA256 ${webview2_include}/${header} actual)
      if(NOT actual STREQUAL expected)
        file(REMOVE_RECURSE ${package} ${package}.nupkg)
        message(FATAL_ERROR "The fetched WebView2 SDK's ${header} is not the expected file (SHA-256 ${actual})")
      endif()
      math(EXPR index "${index} + 2")
    endwhile()
  endif()
endif()

# WebView2.h includes "EventToken.h"; mingw-w64 spells it eventtoken.h.
set(webview2_shim ${CMAKE_BINARY_DIR}/webview2-shim)
file(WRITE ${webview2_shim}/EventToken.h.new "#pragma once\n#include <eventtoken.h>\n")
configure_file(${webview2_shim}/EventToken.h.new ${webview2_shim}/EventToken.h COPYONLY)
set(VELMOR_WEBVIEW2_INCLUDE_DIRS ${webview2_include} ${webview2_shim})

# The runtime version these headers were made for, which the shell asks for.
file(STRINGS ${webview2_include}/WebView2EnvironmentOptions.h version_line
     REGEX "^#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX REPLACE ".*L\"([0-9.]+)\".*" "\\1" VELMOR_WEBVIEW2_TARGET_VERSION "${version_line}")
if(NOT VELMOR_WEBVIEW2_TARGET_VERSION)
  message(FATAL_ERROR "${webview2_include}/WebView2EnvironmentOptions.h names no CORE_WEBVIEW_TARGET_PRODUCT_VERSION")
endif()
