/*
 * Keeps an arriving file in one string while a writer thread, started by the constructor, appends
 * each newly received range to a platform file replacement. The producer calls (reserve, append,
 * commit) and write_loop share the buffer address, the counts available_ and written_, and the
 * flags writing_, stopping_ and error_ under mutex_, and wake each other through changed_. Before
 * the string may reallocate, the producer waits in settle for the writer to catch up.
 */
#include "update/streamed_file.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace velmor::update {

StreamedFile::StreamedFile(std::filesystem::path target)
    : writer_([this, target = std::move(target)] { write_loop(target); }) {}

StreamedFile::~StreamedFile() {
    // The writer reads the buffer, so it stops before the buffer goes.
    stop_writer();
}

void StreamedFile::stop_writer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
}

void StreamedFile::write_loop(std::filesystem::path target) {
    auto replacement = platform::FileReplacement::begin(target);
    std::unique_lock lock(mutex_);
    if (replacement) {
        replacement_.emplace(std::move(*replacement));
    } else {
        error_ = replacement.error();
    }
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (!error_ && available_ > written_); });
        // A stop request does not cut the loop short: it keeps writing until every available byte
        // is written, and leaves early only after an error.
        if (error_ || available_ == written_) break;
        // The bytes below `available_` are final, so they are written without the lock.
        std::string_view pending(data_ + written_, available_ - written_);
        writing_ = true;
        lock.unlock();
        auto appended = replacement_->append(pending);
        lock.lock();
        writing_ = false;
        if (appended) {
            written_ += pending.size();
        } else {
            error_ = appended.error();
        }
        changed_.notify_all();
    }
    changed_.notify_all();
}

void StreamedFile::settle() {
    std::unique_lock lock(mutex_);
    // After an error nothing more is written, so waiting for written_ to reach available_ would
    // never end.
    changed_.wait(lock, [this] { return !writing_ && (error_ || written_ == available_); });
}

void StreamedFile::reserve(std::uint64_t length) {
    settle();
    try {
        buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer_.max_size())));
    } catch (const std::length_error&) {
    } catch (const std::bad_alloc&) {
    }
}

void StreamedFile::append(std::string_view piece) {
    // Growing past the reservation moves the bytes the writer reads.
    if (buffer_.size() + piece.size() > buffer_.capacity()) settle();
    buffer_.append(piece);
    {
        std::lock_guard lock(mutex_);
        data_ = buffer_.data();
        available_ = buffer_.size();
    }
    changed_.notify_all();
}

std::expected<void, std::string> StreamedFile::commit() {
    stop_writer();
    // Checked before replacement_ is touched, because a failed begin leaves replacement_ empty and
    // sets error_.
    if (error_) return std::unexpected(*error_);
    return replacement_->commit();
}

}  // namespace velmor::update
