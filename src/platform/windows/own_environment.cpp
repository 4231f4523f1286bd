#include "platform/own_environment.hpp"

#include <cstdlib>
#include <string_view>

#include <windows.h>

#include "platform/windows/own_environment_names.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::platform {
namespace {

std::vector<std::string>& names_set() {
    static std::vector<std::string> names;
    return names;
}

// Names of environment variables are case-insensitive on Windows.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           ::CompareStringOrdinal(windows::widen(a).c_str(), -1, windows::widen(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

bool is_set_for_this_process_only(std::string_view name) {
    for (const auto& own : names_set()) {
        if (same_name(name, own)) return true;
    }
    return false;
}

void set_for_this_process_only(const char* name, const char* value) {
    std::wstring wide_name = windows::widen(name);
    if (::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) > 0) return;
    if (::SetEnvironmentVariableW(wide_name.c_str(), windows::widen(value).c_str())) names_set().emplace_back(name);
}

std::vector<std::string> names_set_for_this_process_only() {
    return names_set();
}

// Programs are started with a block built from the wide environment (see
// process.cpp); this narrow list serves callers that want the C runtime's view.
std::vector<char*> environment_for_started_programs() {
    std::vector<char*> entries;
    for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        if (!is_set_for_this_process_only(text.substr(0, text.find('=', 1)))) entries.push_back(*entry);
    }
    entries.push_back(nullptr);
    return entries;
}

}  // namespace velmor::platform
