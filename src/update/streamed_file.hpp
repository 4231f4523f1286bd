#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/atomic_file.hpp"

namespace velmor::update {

// A file that is still arriving, held whole in memory and written out as it
// grows: a thread of its own copies the bytes received so far into the
// replacement for `target`, so that storing the file costs no time after the
// transfer. Nothing replaces the target until `commit`; dropped without it,
// the partial file is removed.
class StreamedFile {
public:
    explicit StreamedFile(std::filesystem::path target);
    ~StreamedFile();
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;

    // Sizes the buffer for the length the sender declares. Only a hint: a
    // length that cannot be reserved is no reason to fail.
    void reserve(std::uint64_t length);
    void append(std::string_view piece);
    // Writes what is left, then flushes the file and renames it over the
    // target. The error is the first one of the whole write.
    [[nodiscard]] std::expected<void, std::string> commit();

private:
    void write_loop(std::filesystem::path target);
    // Waits until everything received is written, after which the buffer may move.
    void settle();
    void stop_writer();

    std::string buffer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // What the writer may read: the first `available_` bytes at `data_`.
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
