#include "platform/file_io.hpp"

#include <array>

#include <windows.h>

#include "platform/system_error.hpp"
#include "platform/windows/owned_handle.hpp"

namespace velmor::platform {

using windows::OwnedFile;

namespace {

// Others may read, write and even replace the file while it is open, as they
// could on Linux; a reader never blocks a launcher that saves the file.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::expected<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    OwnedFile file(
        ::CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        DWORD error = ::GetLastError();
        bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return std::unexpected(missing ? ReadFailure::Missing : ReadFailure::Unreadable);
    }
    // A folder does not open this way; a pipe or a device is no disk file.
    LARGE_INTEGER size{};
    if (::GetFileType(file.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(file.get(), &size) ||
        static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
        return std::unexpected(ReadFailure::Unreadable);
    }
    std::string text;
    std::array<char, 16384> buffer;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return std::unexpected(ReadFailure::Unreadable);
        }
        if (got == 0) break;
        // The file may have grown since it was measured.
        if (text.size() + got > max_bytes) return std::unexpected(ReadFailure::Unreadable);
        text.append(buffer.data(), got);
    }
    return text;
}

std::expected<void, AppendError> append_to_file(const std::filesystem::path& path,
                                                std::initializer_list<std::string_view> pieces) {
    // Append access alone, so every write lands at the end even while others
    // append too. A symbolic link is opened as itself, to be refused below.
    OwnedFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share_all,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        return std::unexpected(AppendError{AppendError::Stage::Opening, describe_system_error(::GetLastError())});
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::unexpected(AppendError{AppendError::Stage::Opening, describe_system_error(ERROR_CANT_ACCESS_FILE)});
    }
    for (auto piece : pieces) {
        if (!windows::write_all(file.get(), piece.data(), piece.size())) {
            return std::unexpected(AppendError{AppendError::Stage::Writing, describe_system_error(::GetLastError())});
        }
    }
    return {};
}

}  // namespace velmor::platform
