// velmor-release: makes the studio's signing key, publishes a signed release
// of the client or of the launcher into the site folder that the web server
// serves, and checks such a folder.

#include <iostream>
#include <span>
#include <string_view>

#include "options.hpp"
#include "publish.hpp"
#include "publish_launcher.hpp"
#include "signing_key.hpp"
#include "site_check.hpp"

namespace {

// Exit status 1 means a command ran and failed, and 2 means the command line could not be parsed;
// success is 0.
constexpr int failed = 1;
constexpr int misused = 2;

// Every error goes to standard error behind the program's name, and callers return the result as
// the exit status.
int fail(const std::string& message) {
    std::cerr << "velmor-release: " << message << '\n';
    return failed;
}

// make_secret_key writes the key file and returns the public key text, which is printed last so it
// can be taken from the final line.
int run(const velmor::release::KeygenCommand& command) {
    auto public_key = velmor::release::make_secret_key(command.secret_key);
    if (!public_key) return fail(public_key.error());
    std::cout << "Secret key written to " << command.secret_key.string()
              << " (readable by you alone; keep it off the web server).\n"
              << "Public key, for VELMOR_RELEASE_KEYS:\n"
              << *public_key << '\n';
    return 0;
}

int run(const velmor::release::PublishCommand& command) {
    auto summary = velmor::release::publish(command);
    if (!summary) return fail(summary.error());
    std::cout << *summary << '\n';
    return 0;
}

int run(const velmor::release::PublishLauncherCommand& command) {
    auto summary = velmor::release::publish_launcher(command);
    if (!summary) return fail(summary.error());
    std::cout << *summary << '\n';
    return 0;
}

int run(const velmor::release::VerifyCommand& command) {
    auto report = velmor::release::check_site(command);
    if (!report) return fail(report.error());
    for (const auto& line : report->lines) std::cout << line << '\n';
    for (const auto& problem : report->problems) std::cerr << "velmor-release: " << problem << '\n';
    // All lines and problems are printed before the status is chosen, so a failing check still
    // shows what it found.
    return report->problems.empty() ? 0 : failed;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0] is the program's name and is skipped. An argc of 0 gives an empty span instead of a
    // negative size.
    std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    // Help is recognised only as the first argument; anywhere else it reaches the parser as an
    // unknown command or option.
    if (!arguments.empty() && (std::string_view(arguments[0]) == "--help" || std::string_view(arguments[0]) == "-h")) {
        std::cout << velmor::release::usage();
        return 0;
    }
    auto command = velmor::release::parse_command(arguments);
    if (!command) {
        std::cerr << "velmor-release: " << command.error() << '\n' << velmor::release::usage();
        return misused;
    }
    // std::visit calls the run overload for whichever command was parsed.
    return std::visit([](const auto& chosen) { return run(chosen); }, *command);
}
