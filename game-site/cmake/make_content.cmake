# Builds the site's content folder: the news posts, and the demo client
# published with velmor-release under its download address, with a signed
# manifest that names its digest and size.
# Run with -DSOURCE=<game-site/content> -DJAR=<client.jar> -DVERSION=<v> -DOUT=<folder>
#          -DTOOL=<velmor-release> -DSECRET_KEY=<the local site's secret key>.

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${SOURCE}/news.json ${SOURCE}/updates DESTINATION ${OUT})
execute_process(COMMAND ${TOOL} publish --site ${OUT} --client ${JAR} --version ${VERSION}
                        --changelog "Demo client: a window that greets the character who logged in."
                        --secret-key ${SECRET_KEY}
                OUTPUT_QUIET ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velmor-release publish failed: ${errors}")
endif()
