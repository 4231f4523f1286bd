/*
 * Starts the game site program as a child process for the tests, reads the two origins it prints
 * on standard output, and stops and reaps it on destruction. It also gives a one-shot SHA-256 in
 * hex and an origin on which nothing listens. The constructor blocks until the child has printed
 * both lines or closed its output. If the HTTPS line never comes, it stops the child and throws
 * with the child's standard error, which goes to a log in the object's temporary folder.
 */
#include "update/game_site.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

extern char** environ;

namespace velmor::testing {

// EVP_Digest writes the 32-byte digest and its length in one call, so the loop yields 64
// lower-case hex characters; pair holds two digits plus the terminating NUL.
std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// certificate_ can use folder_ here only because folder_ is declared before it in the class and so
// is constructed first.
GameSite::GameSite(const std::filesystem::path& content, std::vector<std::string> extra_arguments)
    : certificate_(folder_ / "certificate.pem") {
    std::vector<std::string> arguments{
        VELMOR_GAME_SITE_EXECUTABLE, "--http-port",        "0", "--https-port", "0", "--content", content.string(),
        "--certificate-out",         certificate_.string()};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("pipe failed");
    std::string log = (folder_ / "site.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    // argv[0] is taken as a path and is not searched for on PATH.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    pid_ = pid;
    ::close(output[1]);
    if (spawned != 0) {
        ::close(output[0]);
        throw std::runtime_error("could not start " + arguments[0]);
    }

    // The site prints its two origins once it listens; end of output means it failed.
    std::FILE* lines = ::fdopen(output[0], "r");
    char line[256];
    if (std::fgets(line, sizeof line, lines)) origin_ = line;
    if (std::fgets(line, sizeof line, lines)) https_origin_ = line;
    std::fclose(lines);
    auto trim = [](std::string& text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    };
    trim(origin_);
    trim(https_origin_);
    // An empty HTTPS origin covers a child that printed nothing and one that printed only one
    // line. A throwing constructor runs no destructor, so the child is stopped and reaped here.
    if (https_origin_.empty()) {
        ::kill(static_cast<pid_t>(pid_), SIGTERM);
        ::waitpid(static_cast<pid_t>(pid_), nullptr, 0);
        throw std::runtime_error("the game site did not start: " + read_bytes(log));
    }
}

GameSite::~GameSite() {
    if (pid_ <= 0) return;
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    int status = 0;
    // The wait is retried when a signal interrupts it, so the child is reaped before the members,
    // the temporary folder among them, are destroyed.
    while (::waitpid(static_cast<pid_t>(pid_), &status, 0) < 0 && errno == EINTR) {
    }
}

std::string closed_origin() {
    // A port that was free a moment ago and that nobody listens on now.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace velmor::testing
