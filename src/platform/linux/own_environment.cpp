/*
 * Keeps a list of the environment variables this process set for itself and leaves them out of the
 * environment given to started programs. A variable is set, and its name recorded, only when it
 * was absent; the filtered list holds pointers into environ and ends with a null.
 */
#include "platform/own_environment.hpp"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace velmor::platform {
namespace {

std::vector<std::string>& names_set() {
    static std::vector<std::string> names;
    return names;
}

bool is_set_for_this_process_only(std::string_view entry) {
    // An entry without '=' gives npos, so the whole entry counts as the name.
    auto equals = entry.find('=');
    std::string_view name = entry.substr(0, equals);
    for (const auto& own : names_set()) {
        if (name == own) return true;
    }
    return false;
}

}  // namespace

void set_for_this_process_only(const char* name, const char* value) {
    if (std::getenv(name) != nullptr) return;
    if (::setenv(name, value, 0) == 0) names_set().emplace_back(name);
}

std::vector<std::string> names_set_for_this_process_only() {
    return names_set();
}

std::vector<char*> environment_for_started_programs() {
    std::vector<char*> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!is_set_for_this_process_only(*entry)) entries.push_back(*entry);
    }
    entries.push_back(nullptr);
    return entries;
}

}  // namespace velmor::platform
