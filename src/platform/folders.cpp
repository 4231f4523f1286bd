// The folders that are found, never made, shared by every system's folder functions.
#include "platform/folders.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace velmor::platform {
namespace {

// Marked at start, read by the commands on the main thread and the workers alike.
std::mutex never_created_guard;
std::vector<std::filesystem::path> never_created;

}  // namespace

void never_create_folder(const std::filesystem::path& folder) {
    std::scoped_lock lock(never_created_guard);
    never_created.push_back(folder.lexically_normal());
}

bool is_never_created(const std::filesystem::path& folder) {
    std::scoped_lock lock(never_created_guard);
    return std::ranges::find(never_created, folder.lexically_normal()) != never_created.end();
}

}  // namespace velmor::platform
