# The page files served to the web view: built from page/ with npm, or, when
# that is switched off or absent, a placeholder page that checks the bridge.

set(VELMOR_PAGE_LAYOUT
  /index.html                  text/html index.html
  /assets/index-CUw550MW.js    text/javascript assets/index-CUw550MW.js
  /assets/index-BpGMIdP9.css   text/css assets/index-BpGMIdP9.css
  /assets/icon-4IjzYg0r.png    image/png                        assets/icon-4IjzYg0r.png
  /icon.png                    image/png                        icon.png
  /logo.png                    image/png                        logo.png
  /background.gif              image/gif                        background.gif
)

set(page_dir ${CMAKE_SOURCE_DIR}/page)
if(VELMOR_BUILD_PAGE AND EXISTS ${page_dir}/package.json)
  find_program(VELMOR_NPM npm REQUIRED)
  set(page_out ${CMAKE_BINARY_DIR}/page-dist)
  file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS
    ${page_dir}/src/* ${page_dir}/public/* ${page_dir}/tools/* ${page_dir}/*.html ${page_dir}/package.json)

  set(page_files "")
  set(page_outputs "")
  set(index 0)
  list(LENGTH VELMOR_PAGE_LAYOUT count)
  while(index LESS count)
    math(EXPR mime_index "${index} + 1")
    math(EXPR file_index "${index} + 2")
    list(GET VELMOR_PAGE_LAYOUT ${index} url_path)
    list(GET VELMOR_PAGE_LAYOUT ${mime_index} mime)
    list(GET VELMOR_PAGE_LAYOUT ${file_index} file)
    list(APPEND page_files ${url_path} ${mime} ${page_out}/${file})
    list(APPEND page_outputs ${page_out}/${file})
    math(EXPR index "${index} + 3")
  endwhile()

  add_custom_command(
    OUTPUT ${page_outputs}
    COMMAND ${CMAKE_COMMAND} -E env
      VELMOR_PAGE_OUT=${page_out}
      VELMOR_SITE_URL=${VELMOR_SITE_URL}
      VELMOR_VERSION=${VELMOR_VERSION}
      VELMOR_DATA_HOST=${VELMOR_DATA_HOST}
      VELMOR_CREDENTIAL_PASSPHRASE=${VELMOR_CREDENTIAL_PASSPHRASE}
      ${VELMOR_NPM} run --silent build
    WORKING_DIRECTORY ${page_dir}
    DEPENDS ${page_inputs}
    COMMENT "Building the launcher page"
    VERBATIM)
  add_custom_target(velmor_page DEPENDS ${page_outputs})
  set(VELMOR_PAGE_TARGET velmor_page)
  set(VELMOR_WINDOW_ICON ${page_dir}/icons/window-icon.png)
else()
  set(placeholder ${CMAKE_SOURCE_DIR}/src/host/placeholder)
  set(page_files
    /index.html text/html ${placeholder}/index.html
    /check.js text/javascript ${placeholder}/check.js
    /icon.png image/png ${placeholder}/icon.png)
  set(VELMOR_PAGE_TARGET "")
  set(VELMOR_WINDOW_ICON ${placeholder}/icon.png)
endif()

velmor_embed_files(
  OUTPUT_PREFIX ${CMAKE_BINARY_DIR}/generated/launcher_page
  ICON ${VELMOR_WINDOW_ICON}
  FILES ${page_files}
  SOURCES_VAR VELMOR_PAGE_SOURCES)
