// Links go through the real GIO hand-off to a handler of the test's own, found
// through a private XDG environment, that records the arguments it was given.

#include "services/link_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/bridge.hpp"
#include "services/commands.hpp"
#include "support/file_test_support.hpp"
#include "support/inline_threads.hpp"

namespace velmor::services {
namespace {

using velmor::testing::read_bytes;
using velmor::testing::write_bytes;

// exit_code stays -1 unless the probe was spawned and exited normally; output collects everything
// the probe wrote to its standard output.
struct ProbeResult {
    int exit_code = -1;
    std::string output;
};

// Each test gets a fresh temporary folder holding a recording handler script, a desktop entry for
// it and a default-application list that points the http family of schemes at that entry.
class LinkOpenerTest : public ::testing::Test {
protected:
    LinkOpenerTest() {
        // calls receives finished records, calls-tmp holds them while they are written, config
        // holds the default list, bare-config stays empty, and system and home stay empty so the
        // probe finds no handler outside this folder.
        for (const char* name :
             {"calls", "calls-tmp", "data/applications", "config", "bare-config", "system", "home"}) {
            std::filesystem::create_directories(root() / name);
        }
        // The script writes each record under calls-tmp and only then moves it into calls, so
        // recorded_starts never reads a half-written record; mktemp gives every start a file of
        // its own, so two starts cannot overwrite each other.
        write_bytes(root() / "handler.sh",
                    "#!/bin/sh\n"
                    "# Records one start: each argument followed by a NUL byte, in a file of its own.\n"
                    "record=$(mktemp " +
                        (root() / "calls-tmp/call.XXXXXX").string() +
                        ") || exit 1\n"
                        "for argument in \"$@\"; do printf '%s\\0' \"$argument\"; done > \"$record\"\n"
                        "mv \"$record\" " +
                        (root() / "calls").string() + "/\n");
        // Without execute permission the desktop entry's Exec line could not run the script.
        std::filesystem::permissions(root() / "handler.sh", std::filesystem::perms::owner_all);
        // The Exec line passes the address as %u, so the handler is given it as a single argument.
        write_bytes(root() / "data/applications/velmor-test-browser.desktop",
                    "[Desktop Entry]\n"
                    "Type=Application\n"
                    "Name=Recording browser\n"
                    "Exec=" +
                        (root() / "handler.sh").string() +
                        " %u\n"
                        "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;"
                        "x-scheme-handler/javascript;x-scheme-handler/ftp;\n");
        // The recording browser also claims schemes the launcher must refuse,
        // so that a refusal that reached GIO would show up as a start.
        std::string defaults = "[Default Applications]\n";
        for (const char* scheme : {"http", "https", "mailto", "javascript", "ftp"}) {
            defaults += std::string("x-scheme-handler/") + scheme + "=velmor-test-browser.desktop\n";
        }
        // The probe's XDG_CONFIG_HOME points at config, so this list is seen only when
        // open_in_probe keeps its default `config_home`.
        write_bytes(root() / "config/mimeapps.list", defaults);
    }

    const std::filesystem::path& root() const { return folder.path(); }

    // Runs the probe in an environment that knows only the test's handler
    // (with `config_home` "config") or no handler at all ("bare-config").
    ProbeResult open_in_probe(const std::string& url, const char* config_home = "config") const {
        // envp is built from this list alone, so nothing from the test runner's own environment,
        // such as its own XDG folders and handlers, reaches the probe; PATH keeps the system
        // folders so the script's sh, mktemp, printf and mv resolve.
        std::vector<std::string> environment = {
            "PATH=/usr/bin:/bin",
            "HOME=" + (root() / "home").string(),
            "XDG_DATA_HOME=" + (root() / "data").string(),
            "XDG_CONFIG_HOME=" + (root() / config_home).string(),
            "XDG_DATA_DIRS=" + (root() / "system").string(),
            "XDG_CONFIG_DIRS=" + (root() / "system").string(),
        };
        // envp points into the strings of `environment`, which must outlive posix_spawn; the array
        // ends in nullptr as exec requires.
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // argv needs mutable char pointers, so the program path and the address are copied into
        // strings whose data() can be passed.
        std::string program = VELMOR_OPEN_URL_PROBE;
        std::string argument = url;
        char* argv[] = {program.data(), argument.data(), nullptr};

        // output[0] is the read end and output[1] the write end.
        int output[2];
        if (::pipe(output) != 0) return {};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, standard output becomes the pipe's write end and the read end is closed,
        // so the child holds no copy of it.
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        pid_t child = 0;
        int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ProbeResult result;
        char buffer[512];
        // The parent closed its own write end just before, which lets read return 0 once the
        // probe's side is closed; without that the loop would never end. If spawning failed,
        // nothing is read and output stays empty.
        for (ssize_t got; spawned == 0 && (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(output[0]);
        int status = 0;
        // A failed wait or a probe ended by a signal leaves exit_code at -1.
        if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            result.exit_code = WEXITSTATUS(status);
        }
        return result;
    }

    // The recorded starts, each as its arguments joined by NUL bytes. The
    // handler runs on its own after the hand-off, so wait for `count` starts.
    std::vector<std::string> recorded_starts(std::size_t count) const {
        // Polls every 20 ms for up to 30 seconds, rebuilding the list on each pass, and on timeout
        // returns whatever was found so a missing start fails the assertion instead of hanging.
        // With `count` 0 it returns after a single look.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<std::string> starts;
        while (std::chrono::steady_clock::now() < give_up) {
            starts.clear();
            for (const auto& entry : std::filesystem::directory_iterator(root() / "calls")) {
                starts.push_back(read_bytes(entry.path()));
            }
            if (starts.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return starts;
    }

    // Clears calls so the next address in a loop starts from an empty record folder.
    void forget_starts() const {
        for (const auto& entry : std::filesystem::directory_iterator(root() / "calls")) {
            std::filesystem::remove(entry.path());
        }
    }

    velmor::testing::TemporaryFolder folder;
};

// Each address is opened by its own probe process; the record must be exactly the address followed
// by one NUL, which shows it arrived as one argument with quotes, spaces, percent signs, shell
// characters, letter case and non-ASCII bytes untouched.
TEST_F(LinkOpenerTest, HttpAndHttpsAddressesReachTheHandlerUnchangedAsOneArgument) {
    const std::string addresses[] = {
        "https://example.com/updates/patch-1-2?q=two words&say=\"hi\" 'there'&off=100%&raw=%20%zz^|<>`$(id)#top",
        "http://127.0.0.1:47800/updates",
        "HTTPS://Example.COM/Updates",
        "https://player@[::1]:8443/p\xC3\xA4th;x=1",
    };
    for (const auto& address : addresses) {
        auto probe = open_in_probe(address);
        EXPECT_EQ(probe.output, "opened") << address;
        EXPECT_EQ(probe.exit_code, 0) << address;
        EXPECT_EQ(recorded_starts(1), std::vector<std::string>{address + '\0'}) << address;
        // Without this, recorded_starts(1) for the next address could return the previous
        // address's record.
        forget_starts();
    }
}

TEST_F(LinkOpenerTest, OtherAddressesAreRefusedAndNothingStarts) {
    struct Case {
        std::string address;
        const char* error;
    };
    const Case cases[] = {
        {"", "Failed to open URL: not an absolute URL"},
        {"/usr/bin/xterm", "Failed to open URL: not an absolute URL"},
        {"example.com/updates", "Failed to open URL: not an absolute URL"},
        {" https://example.com/", "Failed to open URL: not an absolute URL"},
        {"file:///etc/passwd", "Failed to open URL: only http and https addresses are opened, not file:"},
        {"javascript:alert(1)", "Failed to open URL: only http and https addresses are opened, not javascript:"},
        {"mailto:player@example.com", "Failed to open URL: only http and https addresses are opened, not mailto:"},
        {"FTP://example.com/", "Failed to open URL: only http and https addresses are opened, not ftp:"},
        {"https://", "Failed to open URL: the address has no valid host"},
        {"https:example.com", "Failed to open URL: the address has no valid host"},
        {"https://exa mple.com/", "Failed to open URL: the address has no valid host"},
    };
    for (const auto& c : cases) {
        auto probe = open_in_probe(c.address);
        EXPECT_EQ(probe.output, c.error) << "address: " << c.address;
        EXPECT_EQ(probe.exit_code, 1) << "address: " << c.address;
    }
    // A start that a refusal let through would be recorded before this one.
    ASSERT_EQ(open_in_probe("https://example.com/last").output, "opened");
    // recorded_starts returns every record present, not just the first, so any start let through
    // by a refusal would make this list longer than one.
    EXPECT_EQ(recorded_starts(1), std::vector<std::string>{std::string("https://example.com/last") + '\0'});
}

// With bare-config the probe's config folder holds no default list; the failure text is the one
// the system gives and no start is recorded.
TEST_F(LinkOpenerTest, MissingHandlerIsReportedWithTheSystemText) {
    auto probe = open_in_probe("https://example.com/updates", "bare-config");
    EXPECT_EQ(probe.output, "Failed to open URL: Operation not supported");
    EXPECT_EQ(probe.exit_code, 1);
    EXPECT_TRUE(recorded_starts(0).empty());
}

// open_url reads its address from the `url` key; a missing key gives an argument error naming both
// the key and the command, and a refusal's text passes through unchanged.
TEST_F(LinkOpenerTest, BridgeTakesTheAddressFromTheUrlKey) {
    bridge::CommandTable table;
    register_link_opener(table);
    const auto* command = table.find("open_url");
    ASSERT_NE(command, nullptr);
    velmor::testing::InlineThreads events;
    auto missing = command->run(Json::object(), events, {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "invalid args `url` for command `open_url`: command open_url missing required key url");
    auto refused = command->run(Json{{"url", "file:///etc/passwd"}}, events, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Failed to open URL: only http and https addresses are opened, not file:");
    // A NUL cannot travel in an argument, so the address could not arrive whole.
    auto cut_short = command->run(Json{{"url", std::string("https://example.com/a\0file:///etc", 33)}}, events, {});
    ASSERT_FALSE(cut_short);
    EXPECT_EQ(cut_short.error(), "Failed to open URL: the address holds a NUL character");
}

}  // namespace
}  // namespace velmor::services
