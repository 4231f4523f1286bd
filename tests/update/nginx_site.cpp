/*
 * Runs an unprivileged nginx for the tests, serving a given folder over HTTPS on a loopback port,
 * with everything kept in its own temporary prefix folder. The constructor writes a fresh
 * certificate and key, fills the configuration template, spawns nginx and waits until the port
 * accepts connections. If nginx exits or the wait runs out, it throws with the error log. The
 * destructor stops and reaps the process. take_requests reads the access log incrementally, with
 * requests_read_ as its cursor and a marker request to tell when the log has caught up.
 */
#include "update/nginx_site.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/pem.h>

#include "certificate.hpp"
#include "update/game_site.hpp"

// The process environment, handed to posix_spawn so nginx inherits the test's own environment.
extern char** environ;

namespace velmor::testing {
namespace {

// Searching resumes after the inserted value, so a value that itself contains the placeholder is
// not scanned again and the loop ends. For example, "@A@-@A@" with "x" becomes "x-x".
void replace_all(std::string& text, std::string_view name, const std::string& value) {
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
}

bool accepts_connections(int port) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// Writes the private key as unencrypted PEM, with no cipher or passphrase. It throws if the file
// cannot be opened or written, closing the file in both cases.
void write_key(EVP_PKEY* key, const std::filesystem::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "w");
    bool written = out != nullptr && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out != nullptr) std::fclose(out);
    if (!written) throw std::runtime_error("could not write " + file.string());
}

}  // namespace

// certificate_ can be built from prefix_ because prefix_ is declared first in the class, and so is
// constructed first.
NginxSite::NginxSite(const std::filesystem::path& site) : certificate_(prefix_ / "certificate.pem") {
    auto made = site::make_self_signed_certificate();
    if (!made) throw std::runtime_error(made.error());
    if (auto written = site::write_certificate(*made->certificate, certificate_); !written) {
        throw std::runtime_error(written.error());
    }
    write_key(made->key.get(), prefix_ / "key.pem");

    const std::string closed = closed_origin();
    const int port = std::stoi(closed.substr(closed.rfind(':') + 1));
    std::string config = read_bytes(VELMOR_NGINX_CONFIG_TEMPLATE);
    // @LISTEN@ becomes a listen directive with ssl and http2, followed by the paths of the
    // certificate and key written above.
    replace_all(config, "@LISTEN@",
                "listen 127.0.0.1:" + std::to_string(port) + " ssl http2;\n        ssl_certificate \"" +
                    certificate_.string() + "\";\n        ssl_certificate_key \"" + (prefix_ / "key.pem").string() +
                    "\";");
    // @USER@ is filled with the name of the process's effective user.
    replace_all(config, "@USER@", ::getpwuid(::geteuid())->pw_name);
    replace_all(config, "@PREFIX@", prefix_.path().string());
    replace_all(config, "@SITE@", site.string());
    write_bytes(prefix_ / "nginx.conf", config);

    // -e names the error log before the configuration is read, so nothing goes to the system's log folder.
    std::vector<std::string> arguments{VELMOR_NGINX_EXECUTABLE,          "-p", prefix_.path().string(),          "-e",
                                       (prefix_ / "error.log").string(), "-c", (prefix_ / "nginx.conf").string()};
    // argv points into the strings held by arguments, which must outlive the spawn; the trailing
    // nullptr ends the list as exec requires.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // posix_spawn reports failure by a nonzero return value, not through errno.
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("could not start " + arguments[0]);
    }
    // Ready once it accepts connections; an nginx that ended tells why in its log.
    for (int attempt = 0; !accepts_connections(port); ++attempt) {
        int status = 0;
        // With WNOHANG, waitpid returns the pid only if nginx has already exited, and reaps it
        // then. 400 attempts 25 ms apart give about ten seconds.
        bool ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (ended || attempt == 400) {
            // An nginx still running after the last attempt is terminated and waited for, so no
            // process outlives the failed constructor.
            if (!ended) {
                ::kill(pid_, SIGTERM);
                ::waitpid(pid_, &status, 0);
            }
            // Marks that no process is left to stop.
            pid_ = -1;
            throw std::runtime_error("nginx did not start: " + read_bytes(prefix_ / "error.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Set only once nginx accepts connections.
    origin_ = "https://localhost:" + std::to_string(port);
}

// Skips when no process was started. Otherwise it sends SIGTERM and repeats waitpid while it is
// interrupted by a signal, so the child is reaped before the prefix folder goes.
NginxSite::~NginxSite() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

// The marker request's own log line is expected as "GET /requests-so-far 404 HTTP/2.0". Since it
// is logged after every request before it, finding it means those are all in the file. The
// request's result is ignored; only its log line matters.
std::vector<std::string> NginxSite::take_requests() {
    // nginx logs a request just after answering it, so a client can be quicker
    // than the log. One more request, logged once all before it are, marks the end.
    const std::string marker = "GET " + std::string(log_marker_path) + " 404 HTTP/2.0";
    (void)platform::http::get(origin_ + std::string(log_marker_path), {.total_time_limit = std::nullopt,
                                                                       .idle_time_limit = std::nullopt,
                                                                       .max_body_bytes = std::nullopt,
                                                                       .trust = trust(),
                                                                       .stop = {}});
    // Re-reads the whole access log up to 400 times, 25 ms apart.
    for (int attempt = 0; attempt < 400; ++attempt) {
        std::istringstream log(read_bytes(prefix_ / "access.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        // The search starts at the cursor, clamped to the line count, so marker lines from earlier
        // calls are not found again.
        auto end = std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(requests_read_, lines.size())),
                             lines.end(), marker);
        if (end != lines.end()) {
            std::vector<std::string> requests(lines.begin() + static_cast<std::ptrdiff_t>(requests_read_), end);
            requests_read_ = static_cast<std::size_t>(end - lines.begin()) + 1;
            return requests;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Reached when the marker never appears; the error log is attached.
    throw std::runtime_error("nginx did not log its requests: " + read_bytes(prefix_ / "error.log"));
}

}  // namespace velmor::testing
