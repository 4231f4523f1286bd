#pragma once

// Writing of the store's JSON files.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace velmor::store {

// Told where the old bytes of a file that did not read were kept, before a save replaced it.
using KeptCopyNotice = std::function<void(const std::filesystem::path& kept_copy)>;

// Whether the text reads as the record a file holds.
using RecordCheck = bool (*)(std::string_view text);

template <class Record>
bool reads_as(std::string_view text) {
    return record::from_text<Record>(text).has_value();
}

// Keeps the bytes of the file at `path` under a second name that says why and
// when: `path` + "." + `reason` + "-" + the UTC time, such as
// "characters.json.damaged-20250101T120000Z". Gives that name, or the system's error.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_beside(const std::filesystem::path& path,
                                                                            std::string_view reason);

// Writes the value pretty-printed, readable and writable by the owner only,
// making a missing folder first (for its owner alone). The old file is
// replaced in one step, so a failed write leaves it whole; the error is the
// system's description. When the file there (not a folder) cannot be read or
// does not pass `reads`, its bytes are first kept beside it for the reason
// "damaged", so that a save never destroys what the player had; `notice`
// learns where.
[[nodiscard]] std::expected<void, std::string> write_json_file(const std::filesystem::path& path, const Json& value,
                                                               RecordCheck reads, const KeptCopyNotice& notice);

}  // namespace velmor::store
