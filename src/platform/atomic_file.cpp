// The parts of file replacement that every system's implementation shares.
#include "platform/atomic_file.hpp"

namespace velmor::platform {

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path created, std::intptr_t fd)
    : target_(std::move(target)), created_(std::move(created)), fd_(fd) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)), created_(std::move(other.created_)), fd_(other.fd_) {
    other.created_.clear();
    other.fd_ = -1;
}

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view contents,
                                              FileAccess access) {
    auto replacement = FileReplacement::begin(target, access);
    if (!replacement) return std::unexpected(replacement.error());
    if (auto appended = replacement->append(contents); !appended) return appended;
    return replacement->commit();
}

}  // namespace velmor::platform
