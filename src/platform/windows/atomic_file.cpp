#include "platform/atomic_file.hpp"

#include <windows.h>

#include "foundation/hex.hpp"
#include "platform/random.hpp"
#include "platform/replacement_names.hpp"
#include "platform/system_error.hpp"
#include "platform/windows/file_operations.hpp"
#include "platform/windows/owned_handle.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::platform {
namespace {

using replacement_names::new_file_marker;
using windows::OwnedFile;

std::string random_suffix() {
    if (auto key = random_key()) return to_hex(std::span(*key).first(3));
    return std::to_string(::GetCurrentProcessId());
}

// Opens a file that did not exist before, next to the target. Nobody else may
// open it while it is written, which tells a starting launcher that it is no
// leftover. Profile folders are private to the player, and a new file
// inherits the folder's access list, so both kinds of FileAccess end alike.
OwnedFile create_sibling(const std::filesystem::path& target, std::filesystem::path& created) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        created = target;
        created += windows::widen(std::string(new_file_marker) + random_suffix());
        OwnedFile file(
            ::CreateFileW(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file || ::GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return OwnedFile();
}

}  // namespace

struct FileReplacement::State {
    OwnedFile file;
};

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path created,
                                 std::unique_ptr<State> state)
    : target_(std::move(target)), created_(std::move(created)), state_(std::move(state)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      created_(std::exchange(other.created_, {})),
      state_(std::move(other.state_)),
      appended_(other.appended_),
      written_back_(other.written_back_) {}

std::expected<FileReplacement, std::string> FileReplacement::begin(const std::filesystem::path& target, FileAccess) {
    std::filesystem::path created;
    OwnedFile file = create_sibling(target, created);
    if (!file) return std::unexpected(describe_system_error(::GetLastError()));
    return FileReplacement(target, std::move(created), std::make_unique<State>(std::move(file)));
}

FileReplacement::~FileReplacement() {
    // The new file is closed first: nobody, this process included, may remove it while it is open.
    if (state_) state_->file.reset();
    if (!created_.empty()) ::DeleteFileW(created_.c_str());
}

std::expected<void, std::string> FileReplacement::fail(int error_number) {
    state_->file.reset();
    if (!created_.empty()) ::DeleteFileW(created_.c_str());
    created_.clear();
    return std::unexpected(describe_system_error(error_number));
}

std::expected<void, std::string> FileReplacement::append(std::string_view bytes) {
    if (!state_->file) return std::unexpected(describe_system_error(ERROR_INVALID_HANDLE));
    if (!windows::write_all(state_->file.get(), bytes.data(), bytes.size())) {
        return fail(static_cast<int>(::GetLastError()));
    }
    appended_ += static_cast<long long>(bytes.size());
    return {};
}

std::expected<void, std::string> FileReplacement::commit() {
    if (!state_->file) return std::unexpected(describe_system_error(ERROR_INVALID_HANDLE));
    if (!::FlushFileBuffers(state_->file.get())) return fail(static_cast<int>(::GetLastError()));
    if (!state_->file.close()) return fail(static_cast<int>(::GetLastError()));
    if (!windows::move_over(created_, target_)) return fail(static_cast<int>(::GetLastError()));
    created_.clear();
    return {};
}

void remove_interrupted_replacements(const std::filesystem::path& folder,
                                     std::initializer_list<std::string_view> target_names) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!replacement_names::is_new_file_of(windows::utf8_path(entry.path().filename()), target_names)) continue;
        // Only a regular file that no running launcher holds open is a
        // leftover: one that is being written does not open at all.
        windows::remove_unless_open(entry.path());
    }
}

std::expected<std::filesystem::path, std::string> keep_under_second_name(const std::filesystem::path& path,
                                                                         std::string_view suffix) {
    std::filesystem::path base = path;
    base += windows::widen(suffix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path kept = base;
        if (attempt > 0) kept += L"-" + std::to_wstring(attempt);
        if (::CreateHardLinkW(kept.c_str(), path.c_str(), nullptr)) return kept;
        if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
        // A file system without hard links: move the entry aside instead.
        if (::GetFileAttributesW(kept.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        if (::MoveFileExW(path.c_str(), kept.c_str(), 0)) return kept;
        return std::unexpected(describe_system_error(static_cast<int>(::GetLastError())));
    }
    return std::unexpected(describe_system_error(ERROR_ALREADY_EXISTS));
}

}  // namespace velmor::platform
