#pragma once

// Test support for the update and news tests: digests, test bytes, and the
// local game site run as a child process on free ports.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.hpp"
#include "support/file_test_support.hpp"

namespace velmor::testing {

// SHA-256 in one call, independent of the launcher's incremental hashing.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);
// Bytes that look like a binary file, the same for the same seed.
[[nodiscard]] std::string pseudo_random_bytes(std::size_t size, unsigned seed);

// The velmor-game-site program serving `content`, on free ports of 127.0.0.1.
// Under wine the site is the native build's program, started through /bin/sh.
class GameSite {
public:
    explicit GameSite(const std::filesystem::path& content, std::vector<std::string> extra_arguments = {});
    ~GameSite();
    GameSite(const GameSite&) = delete;
    GameSite& operator=(const GameSite&) = delete;

    [[nodiscard]] const std::string& origin() const { return origin_; }
    [[nodiscard]] const std::string& https_origin() const { return https_origin_; }
    // The site address under which every answer follows one test mode.
    [[nodiscard]] std::string mode(std::string_view name) const { return origin_ + "/modes/" + std::string(name); }
    // Trusts the site's own certificate, which it makes at start.
    [[nodiscard]] platform::http::Trust trust() const { return {.certificate_authorities = certificate_}; }

private:
    TemporaryFolder folder_{"site"};
    std::filesystem::path certificate_;
    long long pid_ = -1;  // the site's process id
    std::string origin_;
    std::string https_origin_;
};

// An address on which nothing listens.
[[nodiscard]] std::string closed_origin();

}  // namespace velmor::testing
