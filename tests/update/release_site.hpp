#pragma once

// A studio's published site for the tests: two release keys that
// velmor-release made, and one nginx serving a site folder over HTTPS that
// each test publishes into, for the whole suite.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/run_program.hpp"
#include "update/nginx_site.hpp"

namespace velmor::testing {

class ReleaseSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys_ = new TemporaryFolder("release-keys");
        key_a_ = keygen("a.key");
        key_b_ = keygen("b.key");
        site_ = new TemporaryFolder("signed-site");
        nginx_ = new NginxSite(site_->path());
    }
    static void TearDownTestSuite() {
        delete nginx_;
        delete site_;
        delete keys_;
    }
    // Empties the site folder and forgets the requests served so far.
    static void clear_site() {
        for (const auto& entry : std::filesystem::directory_iterator(site_->path())) {
            std::filesystem::remove_all(entry.path());
        }
        (void)nginx_->take_requests();
    }

    // Makes a secret key in the keys folder; gives its public key.
    static std::string keygen(const std::string& name) {
        auto made = run_program({VELMOR_RELEASE_EXECUTABLE, "keygen", "--secret-key", (*keys_ / name).string()});
        EXPECT_EQ(made.status, 0) << made.err;
        std::string out = made.out;
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out.substr(out.rfind('\n') + 1);
    }

    // Publishes `bytes` as the client or (`publish-launcher`) the launcher's
    // installer at `version`, signed with the named key, into `site` (the
    // suite's own site folder unless given).
    static void publish(const std::string& version, const std::string& bytes, const std::string& key_name,
                        const std::string& command = "publish", const std::filesystem::path& site = {}) {
        TemporaryFolder build("release");
        const bool launcher = command == "publish-launcher";
        auto file = build / (launcher ? "setup.exe" : "client.jar");
        write_bytes(file, bytes);
        auto into = site.empty() ? site_->path() : site;
        auto published = run_program({VELMOR_RELEASE_EXECUTABLE, command, "--site", into.string(),
                                      launcher ? "--installer" : "--client", file.string(), "--version", version,
                                      "--secret-key", (*keys_ / key_name).string()});
        ASSERT_EQ(published.status, 0) << published.err;
    }

    static inline TemporaryFolder* keys_ = nullptr;
    static inline TemporaryFolder* site_ = nullptr;
    static inline NginxSite* nginx_ = nullptr;
    static inline std::string key_a_;
    static inline std::string key_b_;
};

}  // namespace velmor::testing
