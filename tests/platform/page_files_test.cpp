// Which page file a request of the web view gets.

#include "platform/page_bridge/page_files.hpp"

#include <gtest/gtest.h>

namespace velmor::platform::page_bridge {
namespace {

// page_path returns a path only when the scheme and host equal the origin exactly, and it cuts off
// the query and fragment. It gives nothing for an address with no path, a longer host, userinfo
// before '@', plain http, or the origin placed inside another site's path.
TEST(PageFiles, ServesOnlyPathsOnThePagesOwnOrigin) {
    constexpr std::string_view origin = "https://launcher.velmor.invalid";
    struct Case {
        std::string_view address;
        std::optional<std::string_view> path;
    };
    const Case cases[] = {
        {"https://launcher.velmor.invalid/index.html", "/index.html"},
        {"https://launcher.velmor.invalid/assets/a.js?v=2#top", "/assets/a.js"},
        {"https://launcher.velmor.invalid/", "/"},
        {"https://launcher.velmor.invalid", std::nullopt},
        {"https://launcher.velmor.invalid.example.com/index.html", std::nullopt},
        {"https://launcher.velmor.invalid@example.com/index.html", std::nullopt},
        {"http://launcher.velmor.invalid/index.html", std::nullopt},
        {"https://example.com/https://launcher.velmor.invalid/index.html", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(page_path(c.address, origin), c.path) << c.address;
}

TEST(PageFiles, FindsAFileByItsWholePath) {
    const PageFile files[] = {{"/index.html", "text/html", "<html>"}, {"/logo.png", "image/png", "png"}};
    ASSERT_NE(find_page_file(files, "/logo.png"), nullptr);
    EXPECT_EQ(find_page_file(files, "/logo.png")->bytes, "png");
    // Matching uses the whole path, case included: a prefix, a missing leading slash or an extra
    // trailing slash all find nothing.
    for (std::string_view missing : {"/", "/logo", "logo.png", "/logo.png/", "/LOGO.PNG"}) {
        EXPECT_EQ(find_page_file(files, missing), nullptr) << missing;
    }
}

}  // namespace
}  // namespace velmor::platform::page_bridge
