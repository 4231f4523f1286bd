#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/atomic_file.hpp"

namespace velmor::update {

// Writes a file that is still arriving: a thread of its own copies the bytes
// received so far into the replacement for `target`, so that storing the
// client costs no time after the download. Nothing replaces the target until
// `commit`; dropped without it, the partial file is removed.
class StreamedFile {
public:
    explicit StreamedFile(std::filesystem::path target);
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    // The first `size` bytes at `data` are final. The writer reads them until
    // `settle` returns or the file is committed or dropped.
    void extend(const char* data, std::size_t size);
    // Waits until everything handed over is written, after which the bytes may move.
    void settle();
    // Writes what is left, then flushes the file and renames it over the
    // target. The error is the first one of the whole write.
    [[nodiscard]] std::expected<void, std::string> commit();

private:
    void write_loop(std::filesystem::path target);
    [[nodiscard]] bool settled() const;

    std::mutex mutex_;
    std::condition_variable changed_;
    const char* data_ = nullptr;
    std::size_t available_ = 0;
    std::size_t written_ = 0;
    bool writing_ = false;
    bool stopping_ = false;
    std::optional<std::string> error_;
    std::optional<platform::FileReplacement> replacement_;
    std::thread writer_;
};

}  // namespace velmor::update
