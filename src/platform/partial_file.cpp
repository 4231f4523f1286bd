// The parts of the partial file that every system's implementation shares.
#include "platform/partial_file.hpp"

namespace velmor::platform {

PartialFile::PartialFile(std::filesystem::path path, std::intptr_t fd, std::uint64_t size)
    : path_(std::move(path)), fd_(fd), size_(size), written_back_(size) {}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_), written_back_(other.written_back_) {
    other.fd_ = -1;
}

}  // namespace velmor::platform
