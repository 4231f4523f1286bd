#pragma once

// nginx from Debian serving a published site folder over HTTPS with HTTP/2 on
// a free port of 127.0.0.1, unprivileged, everything in a folder of its own,
// with a certificate made the way the local game site makes its own.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "platform/http_client.hpp"
#include "support/file_test_support.hpp"

namespace velmor::testing {

class NginxSite {
public:
    explicit NginxSite(const std::filesystem::path& site);
    ~NginxSite();
    NginxSite(const NginxSite&) = delete;
    NginxSite& operator=(const NginxSite&) = delete;

    // https://localhost:<port>
    [[nodiscard]] const std::string& origin() const { return origin_; }
    [[nodiscard]] platform::http::Trust trust() const { return {.certificate_authorities = certificate_}; }
    // The requests served since the last call, one "GET /path status protocol" each.
    [[nodiscard]] std::vector<std::string> take_requests();

    // Asked for by take_requests to find the end of the log so far.
    static constexpr std::string_view log_marker_path = "/requests-so-far";

private:
    TemporaryFolder prefix_{"nginx"};
    std::filesystem::path certificate_;
    pid_t pid_ = -1;
    std::string origin_;
    std::size_t requests_read_ = 0;
};

}  // namespace velmor::testing
