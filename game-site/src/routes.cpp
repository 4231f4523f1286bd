#include "routes.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

namespace velmor::site {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t piece_size = 64 * 1024;
constexpr std::chrono::minutes stall_time{10};
constexpr std::size_t oversized_bytes = 5 << 20;
constexpr std::string_view json_type = "application/json";
constexpr std::string_view html_type = "text/html; charset=utf-8";
constexpr std::string_view archive_type = "application/java-archive";
constexpr std::string_view text_type = "text/plain; charset=utf-8";
constexpr std::string_view wrong_digest = "0000000000000000000000000000000000000000000000000000000000000000";

// How a file's body goes out, as chosen by the test mode.
struct Delivery {
    enum class Body { Whole, BreakOff, Chunked, Endless, Stalled } body = Body::Whole;
    int status = 200;
    bool wrong_hash = false;
    bool oversized = false;
};

struct Resource {
    std::filesystem::path file;
    std::string_view type;
};

// Splits "/first/rest..." into "first" and "/rest...".
std::pair<std::string_view, std::string_view> split_first_segment(std::string_view path) {
    path.remove_prefix(std::min<std::size_t>(1, path.size()));
    auto slash = path.find('/');
    if (slash == std::string_view::npos) return {path, ""};
    return {path.substr(0, slash), path.substr(slash)};
}

// A path segment that names a file inside its folder and nothing else.
bool is_plain_segment(std::string_view segment) {
    return !segment.empty() && segment != "." && segment != ".." && segment.find('/') == std::string_view::npos &&
           segment.find('\0') == std::string_view::npos;
}

bool is_slug(std::string_view slug) {
    return !slug.empty() && std::ranges::all_of(slug, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::optional<Resource> resolve(const std::filesystem::path& content, std::string_view path) {
    if (path == "/manifest.json") return Resource{content / "manifest.json", json_type};
    if (path == "/manifest.json.sig") return Resource{content / "manifest.json.sig", text_type};
    if (path == "/api/updates/latest") return Resource{content / "news.json", json_type};
    if (path == "/updates" || path == "/updates/") return Resource{content / "updates" / "index.html", html_type};
    if (path.starts_with("/updates/")) {
        auto slug = path.substr(std::string_view("/updates/").size());
        if (is_slug(slug)) return Resource{content / "updates" / (std::string(slug) + ".html"), html_type};
        return std::nullopt;
    }
    if (path.starts_with("/download/")) {
        auto [os, rest] = split_first_segment(path.substr(std::string_view("/download").size()));
        auto [version, tail] = split_first_segment(rest);
        if (is_plain_segment(os) && is_plain_segment(version) && tail.empty()) {
            return Resource{content / "download" / std::string(os) / std::string(version), archive_type};
        }
    }
    return std::nullopt;
}

void answer_not_found(httplib::Response& response) {
    response.status = 404;
    response.set_content(
        "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
        "<body><h1>Not Found</h1><p>The page you asked for is not on this site.</p></body></html>\n",
        std::string(html_type));
}

void redirect(httplib::Response& response, const std::string& location) {
    response.status = 302;
    response.set_header("Location", location);
}

// Keeps a file open across the provider's calls and paces it to the throttle.
struct FileSender {
    std::ifstream file;
    std::optional<std::uint64_t> bytes_per_second;
    std::optional<Clock::time_point> started;
    std::uint64_t sent = 0;

    // Reads up to `length` bytes at `offset` and hands them to the sink.
    bool send(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (!started) started = Clock::now();
        std::string piece(std::min(length, piece_size), '\0');
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        piece.resize(static_cast<std::size_t>(file.gcount()));
        if (piece.empty()) return false;
        if (!sink.write(piece.data(), piece.size())) return false;
        sent += piece.size();
        if (bytes_per_second) {
            auto due = std::chrono::duration<double>(static_cast<double>(sent) / static_cast<double>(*bytes_per_second));
            std::this_thread::sleep_until(*started + std::chrono::duration_cast<Clock::duration>(due));
        }
        return true;
    }
};

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The manifest with every file's digest spoilt, for the mismatch tests.
std::string with_wrong_hashes(const std::string& manifest) {
    auto parsed = nlohmann::ordered_json::parse(manifest, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("files") || !parsed["files"].is_array()) return manifest;
    for (auto& entry : parsed["files"]) {
        if (entry.is_object()) entry["hash"] = wrong_digest;
    }
    return parsed.dump(2);
}

void serve(const SiteSettings& settings, std::string_view path, const Delivery& delivery,
           httplib::Response& response) {
    if (path == "/" || path.empty()) return redirect(response, "/updates");
    auto resource = resolve(settings.content_folder, path);
    std::error_code error;
    if (!resource || !std::filesystem::is_regular_file(resource->file, error)) return answer_not_found(response);

    response.status = delivery.status;
    if (delivery.wrong_hash && path == "/manifest.json") {
        response.set_content(with_wrong_hashes(read_text(resource->file)), std::string(resource->type));
        return;
    }
    if (delivery.oversized && (path == "/manifest.json" || path == "/api/updates/latest")) {
        // Still valid JSON: only its size is wrong.
        auto text = read_text(resource->file);
        text.resize(std::max(text.size(), oversized_bytes), ' ');
        response.set_content(text, std::string(resource->type));
        return;
    }

    auto size = static_cast<std::size_t>(std::filesystem::file_size(resource->file, error));
    auto sender = std::make_shared<FileSender>();
    sender->file.open(resource->file, std::ios::binary);
    sender->bytes_per_second = settings.throttle_bytes_per_second;
    std::string type(resource->type);

    switch (delivery.body) {
        case Delivery::Body::Whole:
            response.set_content_provider(size, type, [sender](std::size_t offset, std::size_t length,
                                                               httplib::DataSink& sink) {
                return sender->send(offset, length, sink);
            });
            break;
        case Delivery::Body::BreakOff:
            // Refusing to go on past half way makes the server drop the connection.
            response.set_content_provider(size, type, [sender, half = size / 2](std::size_t offset, std::size_t length,
                                                                              httplib::DataSink& sink) {
                return offset < half && sender->send(offset, std::min(length, half - offset), sink);
            });
            break;
        case Delivery::Body::Chunked:
            response.set_chunked_content_provider(type, [sender, size](std::size_t offset, httplib::DataSink& sink) {
                if (offset < size) return sender->send(offset, piece_size, sink);
                sink.done();
                return true;
            });
            break;
        case Delivery::Body::Endless:
            // The file's bytes over and over; an empty file makes no bytes at all.
            response.set_chunked_content_provider(type, [sender, size](std::size_t offset, httplib::DataSink& sink) {
                if (size == 0) return false;
                return sender->send(offset % size, size - offset % size, sink);
            });
            break;
        case Delivery::Body::Stalled:
            // The head promises the whole file; after half of it the answer holds still.
            response.set_content_provider(size, type, [sender, half = size / 2](std::size_t offset, std::size_t length,
                                                                              httplib::DataSink& sink) {
                if (offset < half) return sender->send(offset, std::min(length, half - offset), sink);
                std::this_thread::sleep_for(stall_time);
                return false;
            });
            break;
    }
}

std::optional<int> parse_count(std::string_view text) {
    int count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 1) return std::nullopt;
    return count;
}

void answer(const SiteSettings& settings, std::string_view path, const httplib::Request& request,
            httplib::Response& response) {
    if (!path.starts_with("/modes/")) {
        if (settings.download_mode && path.starts_with("/download/")) {
            return answer(settings, "/modes/" + *settings.download_mode + std::string(path), request, response);
        }
        return serve(settings, path, {}, response);
    }

    auto [mode, rest] = split_first_segment(path.substr(std::string_view("/modes").size()));
    Delivery delivery;
    if (mode == "html-404") return answer_not_found(response);
    if (mode == "stall") return std::this_thread::sleep_for(stall_time);
    if (mode == "redirect-loop") return redirect(response, request.path);
    if (mode == "to-http") return redirect(response, settings.http_origin + std::string(rest));
    if (mode == "redirect-chain") {
        auto [count_text, target] = split_first_segment(rest);
        auto count = parse_count(count_text);
        if (!count) return answer_not_found(response);
        if (*count == 1) return redirect(response, settings.https_origin + std::string(target));
        return redirect(response, "/modes/redirect-chain/" + std::to_string(*count - 1) + std::string(target));
    }
    if (mode == "break-off") {
        delivery.body = Delivery::Body::BreakOff;
    } else if (mode == "chunked") {
        delivery.body = Delivery::Body::Chunked;
    } else if (mode == "endless-body") {
        delivery.body = Delivery::Body::Endless;
    } else if (mode == "stalled-body") {
        delivery.body = Delivery::Body::Stalled;
    } else if (mode == "oversized") {
        delivery.oversized = true;
    } else if (mode == "status-500") {
        delivery.status = 500;
    } else if (mode == "wrong-hash") {
        delivery.wrong_hash = true;
    } else {
        return answer_not_found(response);
    }
    serve(settings, rest, delivery, response);
}

}  // namespace

void add_routes(httplib::Server& server, const SiteSettings& settings) {
    server.Get(R"(/.*)", [&settings](const httplib::Request& request, httplib::Response& response) {
        answer(settings, request.path, request, response);
    });
}

}  // namespace velmor::site
