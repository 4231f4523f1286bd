/*
 * Reads the command line as name and value pairs into Options, which start from their defaults and
 * the given content folder. Later repeats of an option replace earlier ones. An unknown name, a
 * missing value or a number that does not read ends parsing with an error text.
 */
#include "options.hpp"

#include <charconv>
#include <string_view>

namespace velmor::site {
namespace {

// The whole text must be the number: "80x", " 80", "+80" and out-of-range values all give nullopt.
template <class Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<int, std::string> parse_port(std::string_view name, std::string_view text) {
    auto port = parse_number<int>(text);
    // Port 0 is accepted; main then binds any free port.
    if (!port || *port < 0 || *port > 65535) {
        return std::unexpected(std::string(name) + " needs a port from 0 to 65535, not \"" + std::string(text) + "\"");
    }
    return *port;
}

}  // namespace

std::string usage() {
    return "usage: velmor-game-site [--http-port N] [--https-port N] [--content DIR]\n"
           "                        [--throttle BYTES_PER_SECOND] [--certificate-out FILE]\n"
           "                        [--download-mode MODE]\n"
           "Serves the game site on 127.0.0.1 over http and https. Port 0 picks a free port;\n"
           "the addresses in use are printed at start. Test modes hang off /modes/<mode>/;\n"
           "--download-mode applies one to every client download (/download/...).\n";
}

std::expected<Options, std::string> parse_options(std::span<char*> arguments, std::filesystem::path default_content) {
    Options options;
    options.content_folder = std::move(default_content);
    // Index 0 is the program's name. Each round consumes a name and its value.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view name = arguments[i];
        // A last argument without a value fails here even when its name is unknown: "--bogus"
        // alone reports "needs a value".
        if (i + 1 >= arguments.size()) return std::unexpected(std::string(name) + " needs a value");
        std::string_view value = arguments[++i];
        if (name == "--http-port") {
            auto port = parse_port(name, value);
            if (!port) return std::unexpected(port.error());
            options.http_port = *port;
        } else if (name == "--https-port") {
            auto port = parse_port(name, value);
            if (!port) return std::unexpected(port.error());
            options.https_port = *port;
        } else if (name == "--content") {
            options.content_folder = value;
        } else if (name == "--throttle") {
            auto rate = parse_number<std::uint64_t>(value);
            // Zero is refused, and an unsigned read also refuses "-5".
            if (!rate || *rate == 0) return std::unexpected("--throttle needs a positive number of bytes per second");
            options.throttle_bytes_per_second = *rate;
        } else if (name == "--certificate-out") {
            options.certificate_out = value;
        } else if (name == "--download-mode") {
            // The routes build "/modes/" + mode + path, so an empty mode or one starting with "/"
            // would not name a mode segment.
            if (value.empty() || value.front() == '/') {
                return std::unexpected("--download-mode needs the name of a test mode");
            }
            options.download_mode = std::string(value);
        } else {
            return std::unexpected("unknown option " + std::string(name));
        }
    }
    return options;
}

}  // namespace velmor::site
