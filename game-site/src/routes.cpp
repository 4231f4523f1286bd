#include "routes.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>

#include <sys/stat.h>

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
    // Client downloads answer Range and If-Range as nginx does, unless this is off.
    bool honour_ranges = true;
    // Each client download's body ends, and the connection with it, after this many bytes.
    std::optional<std::size_t> cut_after;
    // The first client download of each file is cut after this many bytes;
    // from then on the site serves the file's replacement, "<file>.next".
    std::optional<std::size_t> replace_after;
    // A 206 carries at most this many bytes, less than the range asked for.
    std::optional<std::size_t> range_cap;
    // Client downloads that ask for a range get this status and an HTML page.
    std::optional<int> range_status;
    // Bodies go out at this many bytes a second, in small pieces.
    std::optional<std::uint64_t> trickle_bytes_per_second;
};

// The part of a file that one answer carries.
struct Span {
    std::size_t first = 0;
    std::size_t length = 0;
    enum class Kind { Whole, Partial, Unsatisfiable } kind = Kind::Whole;
};

// A file's validators as nginx makes them: the ETag from its modification
// time and size, and Last-Modified.
struct Validators {
    std::string etag;
    std::string last_modified;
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
    if (path == "/launcher.json") return Resource{content / "launcher.json", json_type};
    if (path == "/launcher.json.sig") return Resource{content / "launcher.json.sig", text_type};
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
    std::size_t largest_piece = piece_size;
    std::optional<Clock::time_point> started;
    std::uint64_t sent = 0;

    // Reads up to `length` bytes at `offset` and hands them to the sink.
    bool send(std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (!started) started = Clock::now();
        std::string piece(std::min(length, largest_piece), '\0');
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        piece.resize(static_cast<std::size_t>(file.gcount()));
        if (piece.empty()) return false;
        if (!sink.write(piece.data(), piece.size())) return false;
        sent += piece.size();
        if (bytes_per_second) {
            auto due =
                std::chrono::duration<double>(static_cast<double>(sent) / static_cast<double>(*bytes_per_second));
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

Validators validators_of(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return {};
    char etag[64];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(status.st_mtime),
                  static_cast<unsigned long long>(status.st_size));
    std::tm utc{};
    gmtime_r(&status.st_mtime, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return {etag, date};
}

std::optional<std::size_t> parse_size(std::string_view text) {
    std::size_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// What part of a file of `size` bytes the request gets, by its Range and
// If-Range. Like nginx: an If-Range that names neither validator, a header
// that does not read, or several ranges get the whole file (nginx answers
// the last with a multipart body, which the launcher never asks for); a
// range that starts past the end is unsatisfiable.
Span choose_span(const httplib::Request& request, std::size_t size, const Validators& validators) {
    Span whole{0, size, Span::Kind::Whole};
    if (!request.has_header("Range")) return whole;
    if (request.has_header("If-Range")) {
        auto condition = request.get_header_value("If-Range");
        if (condition != validators.etag && condition != validators.last_modified) return whole;
    }
    const std::string header = request.get_header_value("Range");
    std::string_view range = header;
    if (!range.starts_with("bytes=") || range.find(',') != std::string_view::npos) return whole;
    range.remove_prefix(6);
    auto dash = range.find('-');
    if (dash == std::string_view::npos) return whole;
    auto first_text = range.substr(0, dash);
    auto last_text = range.substr(dash + 1);
    std::size_t first = 0;
    std::size_t last = size == 0 ? 0 : size - 1;
    if (first_text.empty()) {
        // "bytes=-N": the last N bytes.
        auto count = parse_size(last_text);
        if (!count || *count == 0) return whole;
        first = size - std::min(*count, size);
    } else {
        auto parsed_first = parse_size(first_text);
        if (!parsed_first) return whole;
        first = *parsed_first;
        if (!last_text.empty()) {
            auto parsed_last = parse_size(last_text);
            if (!parsed_last || *parsed_last < first) return whole;
            last = std::min(last, *parsed_last);
        }
    }
    if (first >= size) return {0, 0, Span::Kind::Unsatisfiable};
    return {first, last - first + 1, Span::Kind::Partial};
}

// Files whose first download a replace-after mode has cut; later downloads get the replacement.
std::mutex replaced_lock;
std::set<std::filesystem::path> replaced_files;

// The file that a download in a replace-after mode serves; the first
// answer for each file is cut.
std::filesystem::path replacement_for(const std::filesystem::path& file, Delivery& delivery) {
    std::scoped_lock hold(replaced_lock);
    if (replaced_files.contains(file)) return std::filesystem::path(file) += ".next";
    replaced_files.insert(file);
    delivery.cut_after = delivery.replace_after;
    return file;
}

void serve(const SiteSettings& settings, std::string_view path, Delivery delivery, const httplib::Request& request,
           httplib::Response& response) {
    if (path == "/" || path.empty()) return redirect(response, "/updates");
    auto resource = resolve(settings.content_folder, path);
    bool is_download = path.starts_with("/download/");
    if (resource && is_download && delivery.replace_after) resource->file = replacement_for(resource->file, delivery);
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
    if (delivery.trickle_bytes_per_second) {
        // Ten pieces a second, or one byte at a time below ten bytes a second.
        sender->bytes_per_second = delivery.trickle_bytes_per_second;
        sender->largest_piece = std::max<std::size_t>(1, *delivery.trickle_bytes_per_second / 10);
    }
    std::string type(resource->type);

    // The client downloads carry validators and answer ranges; the other pages do not.
    Span span{0, size, Span::Kind::Whole};
    bool ranges_apply =
        is_download && (delivery.body == Delivery::Body::Whole || delivery.body == Delivery::Body::BreakOff ||
                        delivery.body == Delivery::Body::Endless || delivery.body == Delivery::Body::Stalled);
    if (is_download) {
        auto validators = validators_of(resource->file);
        response.set_header("ETag", validators.etag);
        response.set_header("Last-Modified", validators.last_modified);
        if (ranges_apply) {
            response.set_header("Accept-Ranges", "bytes");
            if (delivery.honour_ranges && delivery.status == 200) span = choose_span(request, size, validators);
            if (delivery.range_cap && span.kind == Span::Kind::Partial) {
                span.length = std::min(span.length, *delivery.range_cap);
            }
        }
    }
    if (delivery.range_status && is_download && request.has_header("Range")) {
        response.status = *delivery.range_status;
        response.set_content("<html><body><h1>" + std::to_string(*delivery.range_status) + "</h1></body></html>\n",
                             std::string(html_type));
        return;
    }
    if (span.kind == Span::Kind::Unsatisfiable) {
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        response.set_content(
            "<html><head><title>416 Requested Range Not Satisfiable</title></head>\n"
            "<body><h1>416 Requested Range Not Satisfiable</h1></body></html>\n",
            std::string(html_type));
        return;
    }
    if (span.kind == Span::Kind::Partial) {
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(span.first) + "-" +
                                                 std::to_string(span.first + span.length - 1) + "/" +
                                                 std::to_string(size));
    }
    // The provider sees offsets from the start of the answer; the file's own
    // offsets are `first` further on. A cut ends the answer after that many bytes.
    std::size_t first = span.first;
    std::size_t end = span.first + span.length;
    if (delivery.cut_after) end = std::min(end, span.first + *delivery.cut_after);

    switch (delivery.body) {
        case Delivery::Body::Whole:
            // Refusing to go on at the cut makes the server drop the connection.
            response.set_content_provider(
                span.length, type,
                [sender, first, end](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    auto at = first + offset;
                    return at < end && sender->send(at, std::min(length, end - at), sink);
                });
            break;
        case Delivery::Body::BreakOff:
            // Refusing to go on past half way makes the server drop the connection.
            response.set_content_provider(span.length, type,
                                          [sender, first, half = std::min(end, size / 2)](
                                              std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              auto at = first + offset;
                                              return at < half && sender->send(at, std::min(length, half - at), sink);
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
            // The file's bytes over and over, from the range's first byte; an
            // empty file makes no bytes at all.
            response.set_chunked_content_provider(type,
                                                  [sender, first, size](std::size_t offset, httplib::DataSink& sink) {
                                                      if (size == 0) return false;
                                                      auto at = (first + offset) % size;
                                                      return sender->send(at, size - at, sink);
                                                  });
            break;
        case Delivery::Body::Stalled:
            // The head promises the whole file; after half of it the answer holds still.
            response.set_content_provider(span.length, type,
                                          [sender, first, half = std::min(end, size / 2)](
                                              std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              auto at = first + offset;
                                              if (at < half) return sender->send(at, std::min(length, half - at), sink);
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

// Applies a mode that shapes how files go out, taking its argument from the
// front of `rest`; false for an unknown mode or a bad argument.
bool shape_delivery(std::string_view mode, std::string_view& rest, Delivery& delivery) {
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
    } else if (mode == "ignore-range") {
        delivery.honour_ranges = false;
    } else if (mode == "cut-after" || mode == "replace-after" || mode == "short-ranges" || mode == "range-status" ||
               mode == "trickle") {
        auto [count_text, target] = split_first_segment(rest);
        auto count = parse_size(count_text);
        if (!count) return false;
        if (mode == "cut-after") delivery.cut_after = *count;
        if (mode == "replace-after") delivery.replace_after = *count;
        if (mode == "short-ranges") delivery.range_cap = *count;
        if (mode == "range-status") delivery.range_status = static_cast<int>(*count);
        if (mode == "trickle") delivery.trickle_bytes_per_second = *count;
        rest = target;
    } else {
        return false;
    }
    return true;
}

void answer(const SiteSettings& settings, std::string_view path, const httplib::Request& request,
            httplib::Response& response) {
    if (!path.starts_with("/modes/")) {
        if (settings.download_mode && path.starts_with("/download/")) {
            return answer(settings, "/modes/" + *settings.download_mode + std::string(path), request, response);
        }
        return serve(settings, path, {}, request, response);
    }

    auto [mode, rest] = split_first_segment(path.substr(std::string_view("/modes").size()));
    Delivery delivery;
    if (mode == "html-404") return answer_not_found(response);
    if (mode == "stall") return std::this_thread::sleep_for(stall_time);
    if (mode == "redirect-loop") return redirect(response, request.path);
    if (mode == "busy") {
        auto [seconds, target] = split_first_segment(rest);
        if (!parse_size(seconds)) return answer_not_found(response);
        response.status = 503;
        response.set_header("Retry-After", std::string(seconds));
        response.set_content("Busy, try again later.\n", "text/plain");
        return;
    }
    if (mode == "to-http") return redirect(response, settings.http_origin + std::string(rest));
    if (mode == "redirect-chain") {
        auto [count_text, target] = split_first_segment(rest);
        auto count = parse_count(count_text);
        if (!count) return answer_not_found(response);
        if (*count == 1) return redirect(response, settings.https_origin + std::string(target));
        return redirect(response, "/modes/redirect-chain/" + std::to_string(*count - 1) + std::string(target));
    }
    // Modes that shape the delivery may follow one another: /modes/a/modes/b/...
    for (;;) {
        if (!shape_delivery(mode, rest, delivery)) return answer_not_found(response);
        if (!rest.starts_with("/modes/")) break;
        std::tie(mode, rest) = split_first_segment(rest.substr(std::string_view("/modes").size()));
    }
    serve(settings, rest, delivery, request, response);
}

}  // namespace

void add_routes(httplib::Server& server, const SiteSettings& settings) {
    server.Get(R"(/.*)", [&settings](const httplib::Request& request, httplib::Response& response) {
        // The routes answer ranges themselves, as nginx would; left in the
        // request, httplib would cut every body to the range as well.
        const_cast<httplib::Request&>(request).ranges.clear();
        answer(settings, request.path, request, response);
    });
}

}  // namespace velmor::site
