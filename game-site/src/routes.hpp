#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <httplib.h>

namespace velmor::site {

struct SiteSettings {
    std::filesystem::path content_folder;
    std::optional<std::uint64_t> throttle_bytes_per_second;
    // Where redirects land; set once the ports are bound.
    std::string http_origin;
    // Where the last hop of a redirect chain lands.
    std::string https_origin;
    // A test mode that every client download follows, for tests that cannot
    // choose the launcher's site address.
    std::optional<std::string> download_mode;
};

// Answers every GET of the site, and of its test modes under /modes/<mode>/:
//   html-404          every address answers 404 with an HTML page
//   stall             the answer never comes
//   break-off         bodies declare their full length and stop half way
//   chunked           bodies are sent chunked, without a length
//   endless-body      bodies are sent chunked and never end: the file, again and again
//                     (a client download's range as a 206 that runs on past the file's end)
//   stalled-body      bodies declare their full length, send half and then nothing more
//   oversized         the manifest and the news, padded with white space to 5 MiB
//   status-500        the usual bodies, with status 500
//   wrong-hash        the manifest's digests are wrong, downloads are not
//   redirect-loop     every address redirects to itself
//   redirect-chain/N  N redirects in a row, the last one to the https origin
//   cut-after/N       client downloads close the connection after N bytes of each answer
//   busy/N            every address answers 503 with "Retry-After: N"
//   ignore-range      client downloads answer every Range with 200 and the whole file
//   replace-after/N   the first download of each client file is cut after N bytes;
//                     later ones serve "<file>.next" in its place, with its own validators
//   to-http           redirects to the same address at the plain http origin
//   short-ranges/N    client downloads answer a range with at most N bytes of it (a valid 206)
//   range-status/N    client downloads that ask for a range get status N and an HTML page
//   trickle/N         bodies go out at N bytes a second, in pieces of a tenth of that (or of a byte)
// The modes from break-off on may follow one another, each shaping the same
// answers: /modes/ignore-range/modes/cut-after/N/download/...
// Client downloads carry an ETag and Last-Modified made as nginx makes them and
// answer one byte range ("Range", "If-Range") with 206, or 416 past the end.
// A test points the launcher's site address at http://host:port/modes/<mode>.
// The settings are read on every request and must outlive the server.
void add_routes(httplib::Server& server, const SiteSettings& settings);

}  // namespace velmor::site
