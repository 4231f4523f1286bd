#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmor::platform {

// A new content for `target` that readers see either whole or not at all:
// the bytes go to a new file in the same folder, and `commit` flushes it to
// disk and renames it over the target. Dropped without a commit, or after a
// failed one, the new file is removed and the target stays as it was. Errors
// are the system's descriptions.
class FileReplacement {
public:
    [[nodiscard]] static std::expected<FileReplacement, std::string> begin(const std::filesystem::path& target);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Appends bytes to the new file. May run on another thread than `begin`
    // and `commit`, but never at the same time as either.
    [[nodiscard]] std::expected<void, std::string> append(std::string_view bytes);
    [[nodiscard]] std::expected<void, std::string> commit();

private:
    FileReplacement(std::filesystem::path target, std::filesystem::path created, int fd);
    std::expected<void, std::string> fail(int error_number);

    std::filesystem::path target_;
    std::filesystem::path created_;
    int fd_ = -1;
    long long appended_ = 0;
    long long written_back_ = 0;
};

// Replaces the whole content of `target` through a FileReplacement.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                                            std::string_view contents);

}  // namespace velmor::platform
