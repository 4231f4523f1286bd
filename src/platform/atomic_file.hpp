#pragma once

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace velmor::platform {

// A new content for `target` that readers see either whole or not at all:
// the bytes go to a new file in the same folder, and `commit` flushes it to
// disk and renames it over the target. Dropped without a commit, or after a
// failed one, the new file is removed and the target stays as it was. Errors
// are the system's descriptions.
// Who may read a replaced file.
enum class FileAccess {
    AsBefore,   // the old file's read, write and run permissions, or the usual ones for a new file
    OwnerOnly,  // never more than read and write for the owner, even if the old file allowed more
    Plain,      // the usual ones for a new file (read for all, write for the owner), whatever the old file had
};

class FileReplacement {
public:
    [[nodiscard]] static std::expected<FileReplacement, std::string> begin(const std::filesystem::path& target,
                                                                           FileAccess access = FileAccess::AsBefore);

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
    // The open new file in the system's own terms, held by the system's owner
    // of it; each system's implementation defines it. It holds no file once
    // the replacement is committed or has failed.
    struct State;

    FileReplacement(std::filesystem::path target, std::filesystem::path created, std::unique_ptr<State> state);
    std::expected<void, std::string> fail(int error_number);

    std::filesystem::path target_;
    std::filesystem::path created_;
    std::unique_ptr<State> state_;
    long long appended_ = 0;
    long long written_back_ = 0;
};

// Replaces the whole content of `target` through a FileReplacement.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                                            std::string_view contents,
                                                            FileAccess access = FileAccess::AsBefore);

// Gives the entry at `path` a second name, `path` + `suffix` (+ "-1", "-2"...
// when taken), so that its bytes outlive a replacement of `path`; a regular
// file becomes readable by its owner only. Where no hard link is possible, the
// entry is moved to that name instead. Gives the name, or the system's error.
[[nodiscard]] std::expected<std::filesystem::path, std::string> keep_under_second_name(
    const std::filesystem::path& path, std::string_view suffix);

// Removes the new files that replacements of `target_names` in `folder` left
// behind when the process ended before they finished. A new file that another
// process is still writing is locked by it and stays.
void remove_interrupted_replacements(const std::filesystem::path& folder,
                                     std::initializer_list<std::string_view> target_names);

}  // namespace velmor::platform
