// The parts of file reading that every system's implementation shares.
#include "platform/file_io.hpp"

namespace velmor::platform {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    auto text = read_regular_file(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

}  // namespace velmor::platform
