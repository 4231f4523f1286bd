#pragma once

// How a FileReplacement names its new file, shared by every system's
// implementation: the target's name, ".new-" and a suffix of six hexadecimal
// digits (or, without random bytes, the process id).

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmor::platform::replacement_names {

inline constexpr std::string_view new_file_marker = ".new-";

// Whether `suffix` is one that a replacement makes.
[[nodiscard]] inline bool is_new_file_suffix(std::string_view suffix) {
    auto all_of = [&](auto predicate) {
        return !suffix.empty() && std::ranges::all_of(suffix, [&](char c) { return predicate(c); });
    };
    bool random = suffix.size() == 6 && all_of([](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    bool process_id = suffix.size() <= 10 && all_of([](char c) { return c >= '0' && c <= '9'; });
    return random || process_id;
}

// Whether `name` is the new file of a replacement of one of `target_names`.
[[nodiscard]] inline bool is_new_file_of(std::string_view name, std::initializer_list<std::string_view> target_names) {
    auto marker = name.rfind(new_file_marker);
    if (marker == std::string_view::npos || !is_new_file_suffix(name.substr(marker + new_file_marker.size()))) {
        return false;
    }
    return std::ranges::find(target_names, name.substr(0, marker)) != target_names.end();
}

}  // namespace velmor::platform::replacement_names
