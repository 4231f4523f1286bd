// The local game site: the manifest, the client downloads, the news feed and
// its pages, served on 127.0.0.1 over http and https for the launcher's tests
// and for trying the launcher end to end.

#include <cstdio>
#include <iostream>
#include <span>
#include <string_view>
#include <thread>

#include <httplib.h>
#include <sys/socket.h>

#include "certificate.hpp"
#include "options.hpp"
#include "routes.hpp"

namespace {

constexpr const char* listen_host = "127.0.0.1";
constexpr int worker_threads = 32;

// Binds to the given port, or to a free one for port 0; gives the port bound.
int bind(httplib::Server& server, int port) {
    if (port == 0) return server.bind_to_any_port(listen_host);
    return server.bind_to_port(listen_host, port) ? port : -1;
}

void prepare(httplib::Server& server, const velmor::site::SiteSettings& settings) {
    // Stalled answers hold a worker each; keep plenty for the requests that follow.
    server.new_task_queue = [] { return new httplib::ThreadPool(worker_threads); };
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::cerr << request.method << ' ' << request.path << ' ' << response.status << '\n';
    });
    // The library's own options set SO_REUSEPORT alone. Connections this site
    // closes first linger in TIME_WAIT without SO_REUSEADDR, and those keep
    // the next program that wants the port (a test's next site, nginx) from
    // binding it for a minute.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
    });
    velmor::site::add_routes(server, settings);
}

}  // namespace

int main(int argc, char** argv) {
    std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    for (std::string_view argument : arguments.subspan(1)) {
        if (argument == "--help" || argument == "-h") {
            std::cout << velmor::site::usage();
            return 0;
        }
    }
    auto options = velmor::site::parse_options(arguments, VELMOR_SITE_DEFAULT_CONTENT);
    if (!options) {
        std::cerr << "velmor-game-site: " << options.error() << '\n' << velmor::site::usage();
        return 2;
    }

    auto certificate = velmor::site::make_self_signed_certificate();
    if (!certificate) {
        std::cerr << "velmor-game-site: " << certificate.error() << '\n';
        return 1;
    }
    if (options->certificate_out) {
        if (auto written = velmor::site::write_certificate(*certificate->certificate, *options->certificate_out);
            !written) {
            std::cerr << "velmor-game-site: " << written.error() << '\n';
            return 1;
        }
    }

    velmor::site::SiteSettings settings{
        .content_folder = options->content_folder,
        .throttle_bytes_per_second = options->throttle_bytes_per_second,
        .http_origin = {},
        .https_origin = {},
        .download_mode = options->download_mode,
    };
    httplib::Server http;
    httplib::SSLServer https(certificate->certificate.get(), certificate->key.get());
    if (!https.is_valid()) {
        std::cerr << "velmor-game-site: the https server could not use its certificate\n";
        return 1;
    }
    prepare(http, settings);
    prepare(https, settings);

    int http_port = bind(http, options->http_port);
    int https_port = bind(https, options->https_port);
    if (http_port < 0 || https_port < 0) {
        std::cerr << "velmor-game-site: could not listen on " << listen_host << " port "
                  << (http_port < 0 ? options->http_port : options->https_port) << '\n';
        return 1;
    }
    settings.http_origin = "http://" + std::string(listen_host) + ':' + std::to_string(http_port);
    settings.https_origin = "https://localhost:" + std::to_string(https_port);

    // The first two lines of output name the origins; tests read them to find free ports.
    std::cout << settings.http_origin << '\n' << settings.https_origin << std::endl;
    std::cerr << "velmor-game-site: serving " << settings.content_folder.string() << '\n';

    std::thread secure([&https] { https.listen_after_bind(); });
    http.listen_after_bind();
    https.stop();
    secure.join();
    return 0;
}
