#include "platform/windows/file_operations.hpp"

#include <windows.h>

#include "platform/windows/owned_handle.hpp"

namespace velmor::platform::windows {

bool move_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        DWORD error = ::GetLastError();
        if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
        ::Sleep(50);
    }
}

bool remove_unless_open(const std::filesystem::path& path) {
    // Sharing nothing, the open fails while any other handle is open on the
    // file; a link is opened as itself and a folder not at all.
    OwnedFile file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) {
        DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    bool regular = ::GetFileInformationByHandle(file.get(), &information) &&
                   (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!regular) return false;
    // Marked through the handle, so that nobody can open the file between
    // the check and the removal; it goes when the handle closes.
    FILE_DISPOSITION_INFO remove{.DeleteFile = TRUE};
    return ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
}

}  // namespace velmor::platform::windows
