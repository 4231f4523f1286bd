# Builds the site's content folder: the demo client under its download
# address, a manifest that names its digest and size, and the news posts.
# Run with -DSOURCE=<game-site/content> -DJAR=<client.jar> -DVERSION=<v> -DOUT=<folder>.

file(SHA256 ${JAR} HASH)
file(SIZE ${JAR} SIZE)

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/download/standalone)
file(COPY_FILE ${JAR} ${OUT}/download/standalone/${VERSION})
configure_file(${SOURCE}/manifest.json.in ${OUT}/manifest.json @ONLY NEWLINE_STYLE UNIX)
file(COPY ${SOURCE}/news.json ${SOURCE}/updates DESTINATION ${OUT})
