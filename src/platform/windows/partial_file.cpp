#include "platform/partial_file.hpp"

#include <algorithm>
#include <array>

#include <windows.h>

#include "platform/atomic_file.hpp"
#include "platform/system_error.hpp"
#include "platform/windows/file_operations.hpp"
#include "platform/windows/owned_handle.hpp"

namespace velmor::platform {
namespace {

using windows::OwnedFile;

std::unexpected<std::string> last_error() {
    return std::unexpected(describe_system_error(static_cast<int>(::GetLastError())));
}

// Opens the file for reading and writing. Others may read it but neither
// write, rename nor remove it while it is open: that is the lock that tells
// another launcher it is in use. The handle itself has no right to remove the
// file, which would keep out every reader that does not share removal.
std::expected<OwnedFile, std::string> open_locked(const std::filesystem::path& path, DWORD disposition) {
    // A link is opened as itself, to be refused below; a folder does not open
    // without backup semantics.
    OwnedFile file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return last_error();
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information)) return last_error();
    bool regular = ::GetFileType(file.get()) == FILE_TYPE_DISK &&
                   (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!regular) return std::unexpected(describe_system_error(ERROR_CANT_ACCESS_FILE));
    return file;
}

std::expected<std::uint64_t, std::string> size_of(HANDLE file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) return last_error();
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool move_to(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
}

}  // namespace

struct PartialFile::State {
    OwnedFile file;
};

PartialFile::PartialFile(std::filesystem::path path, std::unique_ptr<State> state, std::uint64_t size)
    : path_(std::move(path)), state_(std::move(state)), size_(size), written_back_(size) {}

PartialFile::PartialFile(PartialFile&& other) noexcept = default;

PartialFile::~PartialFile() = default;

std::expected<PartialFile, std::string> PartialFile::open(const std::filesystem::path& path) {
    auto file = open_locked(path, OPEN_ALWAYS);
    if (!file) return std::unexpected(file.error());
    auto size = size_of(file->get());
    if (!size) return std::unexpected(size.error());
    return PartialFile(path, std::make_unique<State>(std::move(*file)), *size);
}

std::expected<void, std::string> PartialFile::read(const std::function<void(std::string_view)>& reader) const {
    if (!state_->file) return std::unexpected(describe_system_error(ERROR_INVALID_HANDLE));
    std::array<char, 1 << 16> buffer;
    for (std::uint64_t offset = 0; offset < size_;) {
        // Each read names its offset, as pread does; the handle's position
        // moves with it, but every append sets that first.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        auto wanted = static_cast<DWORD>(std::min<std::uint64_t>(buffer.size(), size_ - offset));
        DWORD got = 0;
        if (!::ReadFile(state_->file.get(), buffer.data(), wanted, &got, &at)) return last_error();
        // Shorter than measured: someone else cut it, which its digest will show.
        if (got == 0) return std::unexpected(describe_system_error(ERROR_HANDLE_EOF));
        reader(std::string_view(buffer.data(), got));
        offset += got;
    }
    return {};
}

std::expected<void, std::string> PartialFile::clear() {
    HANDLE file = state_->file.get();
    if (!state_->file) return std::unexpected(describe_system_error(ERROR_INVALID_HANDLE));
    if (!move_to(file, 0) || !::SetEndOfFile(file)) return last_error();
    size_ = 0;
    return {};
}

std::expected<void, std::string> PartialFile::append(std::string_view bytes) {
    HANDLE file = state_->file.get();
    if (!state_->file) return std::unexpected(describe_system_error(ERROR_INVALID_HANDLE));
    if (!move_to(file, size_)) return last_error();
    if (!windows::write_all(file, bytes.data(), bytes.size())) {
        DWORD error = ::GetLastError();
        // Whatever part of the piece did land is cut off again, so that the
        // file holds exactly the bytes that were taken. Should the cut fail,
        // what stays beyond them are still the body's own bytes at their places.
        if (move_to(file, size_)) ::SetEndOfFile(file);
        return std::unexpected(describe_system_error(static_cast<int>(error)));
    }
    size_ += bytes.size();
    return {};
}

std::expected<void, std::string> PartialFile::install_as(const std::filesystem::path& target) {
    if (!state_->file) return std::unexpected(describe_system_error(ERROR_INVALID_HANDLE));
    if (!::FlushFileBuffers(state_->file.get())) return last_error();
    // An open file cannot be renamed, so the handle goes first. Should the
    // move fail, the file is held again as before, for a later attempt or a
    // removal; another launcher that took it in between keeps it instead.
    state_->file.reset();
    if (windows::move_over(path_, target)) return {};
    auto failure = last_error();
    if (auto reopened = open_locked(path_, OPEN_EXISTING)) {
        if (auto size = size_of(reopened->get())) {
            size_ = *size;
            state_->file = std::move(*reopened);
        }
    }
    return failure;
}

void PartialFile::remove() {
    if (!state_->file) return;
    // The lock keeps removal out, its own included, so the handle goes first;
    // a launcher that takes the file in between keeps it.
    state_->file.reset();
    size_ = 0;
    ::DeleteFileW(path_.c_str());
}

bool remove_unless_in_use(const std::filesystem::path& path) {
    return windows::remove_unless_open(path);
}

std::expected<std::optional<ClearedEntry>, std::string> clear_unless_regular_file(const std::filesystem::path& path) {
    // The attributes of a link itself, not of what it points to.
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        return std::unexpected(describe_system_error(static_cast<int>(error)));
    }
    bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Either call removes a link (symbolic link or junction) itself, never what it points to.
        bool removed = folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
        if (!removed) return last_error();
        return ClearedEntry{.found = "a link", .moved_to = std::nullopt};
    }
    if (!folder) return std::nullopt;
    auto kept = keep_under_second_name(path, set_aside_suffix);
    if (!kept) return std::unexpected(kept.error());
    return ClearedEntry{.found = "a folder", .moved_to = std::move(*kept)};
}

}  // namespace velmor::platform
