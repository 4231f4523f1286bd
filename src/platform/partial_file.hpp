#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::platform {

// A file that grows over several sessions: the bytes of a download so far,
// kept under a name of their own so that a later attempt, or a later start,
// can carry on where they stop. While open it is locked, which tells a
// starting launcher that it is in use. Errors are the system's descriptions.
class PartialFile {
public:
    // Opens the regular file at `path` for growing, creating an empty one
    // when there is none; a link or anything else there is refused.
    [[nodiscard]] static std::expected<PartialFile, std::string> open(const std::filesystem::path& path);

    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Closes the file and leaves it where it is.
    ~PartialFile();

    // How many bytes it holds.
    [[nodiscard]] std::uint64_t size() const { return size_; }
    // Hands the bytes it holds to `reader`, piece by piece, from the start.
    [[nodiscard]] std::expected<void, std::string> read(const std::function<void(std::string_view)>& reader) const;
    // Drops every byte it holds.
    [[nodiscard]] std::expected<void, std::string> clear();
    [[nodiscard]] std::expected<void, std::string> append(std::string_view bytes);
    // Flushes the bytes to disk and renames the file over `target`, which
    // readers then see whole, with the usual permissions of a new file (read
    // for all, write for the owner, less by the umask) whatever `target` had;
    // on Windows, which has no such modes, with the access the partial file
    // took from its folder. The partial file is gone afterwards.
    [[nodiscard]] std::expected<void, std::string> install_as(const std::filesystem::path& target);
    // Removes the file.
    void remove();

private:
    // The open file in the system's own terms, held by the system's owner of
    // it; each system's implementation defines it. It holds no file once the
    // file is installed or removed.
    struct State;

    PartialFile(std::filesystem::path path, std::unique_ptr<State> state, std::uint64_t size);

    std::filesystem::path path_;
    std::unique_ptr<State> state_;
    std::uint64_t size_ = 0;
    std::uint64_t written_back_ = 0;
};

// What stood where a regular file belongs, and what became of it.
struct ClearedEntry {
    // "a symbolic link", "a FIFO", "a socket", "a device", "a folder", or on Windows "a link".
    std::string found;
    // Where a folder was moved, so that nothing in it is lost; a link or a
    // special file, which holds no bytes of its own, is removed.
    std::optional<std::filesystem::path> moved_to;
};

// The name suffix under which a folder in a file's place is set aside.
inline constexpr std::string_view set_aside_suffix = ".set-aside";

// Clears `path` of whatever is there that is not a regular file, without
// following it: a link, even a dangling one, or a special file is removed,
// a folder is moved aside to `path` + set_aside_suffix (see
// keep_under_second_name). Nothing when the path is free or holds a regular
// file; the system's description when the entry could not be cleared.
[[nodiscard]] std::expected<std::optional<ClearedEntry>, std::string> clear_unless_regular_file(
    const std::filesystem::path& path);

// Removes the regular file at `path` unless a running launcher holds it open
// through a PartialFile. Whether it was removed, or was not there.
bool remove_unless_in_use(const std::filesystem::path& path);

}  // namespace velmor::platform
