#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::platform {

// Replaces the whole content of `target` so that readers see either the old
// file or the new one, never a part: the bytes go to a new file in the same
// folder, are flushed to disk, and the new file is renamed over the target.
// On failure the new file is removed, the target is left as it was, and the
// error is the system's description.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                                            std::string_view contents);

}  // namespace velmor::platform
