// The parts of file replacement that every system's implementation shares.
#include "platform/atomic_file.hpp"

namespace velmor::platform {

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view contents,
                                              FileAccess access) {
    auto replacement = FileReplacement::begin(target, access);
    if (!replacement) return std::unexpected(replacement.error());
    if (auto appended = replacement->append(contents); !appended) return appended;
    return replacement->commit();
}

}  // namespace velmor::platform
