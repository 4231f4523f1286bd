#include "update/streamed_file.hpp"

namespace velmor::update {

StreamedFile::StreamedFile(std::filesystem::path target)
    : writer_([this, target = std::move(target)] { write_loop(target); }) {}

StreamedFile::~StreamedFile() {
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
        if (error_ || available_ == written_) break;
        // The bytes are final, so they are written without holding the lock.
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

bool StreamedFile::settled() const {
    return !writing_ && (error_ || written_ == available_);
}

void StreamedFile::extend(const char* data, std::size_t size) {
    {
        std::lock_guard lock(mutex_);
        data_ = data;
        available_ = size;
    }
    changed_.notify_all();
}

void StreamedFile::settle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return settled(); });
}

std::expected<void, std::string> StreamedFile::commit() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    writer_.join();
    if (error_) return std::unexpected(*error_);
    return replacement_->commit();
}

}  // namespace velmor::update
