#include "launch/java_discovery.hpp"

#include <array>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/java.hpp"
#include "platform/path_text.hpp"

namespace velmor::launch {
namespace {

// Bundled runtime layouts in the order they are tried: without a per-system
// folder first, then one per system; in each layout a runtime straight under
// the folder wins over the same one under "resources".
std::vector<std::filesystem::path> bundled_candidates(const std::filesystem::path& folder) {
    static constexpr std::array<std::string_view, 4> system_folders{"", "windows", "macos", "linux"};
    std::vector<std::filesystem::path> candidates;
    for (std::string_view system : system_folders) {
        for (const auto& runtime : {folder / "jre", folder / "resources" / "jre"}) {
            auto bin = system.empty() ? runtime / "bin" : runtime / system / "bin";
            candidates.push_back(bin / platform::java_program_name);
        }
    }
    return candidates;
}

// Any kind of entry counts, links followed; an entry that cannot be examined does not.
bool is_present(const std::filesystem::path& candidate) {
    std::error_code error;
    return std::filesystem::exists(candidate, error) && !error;
}

// The launcher usually runs without a usable stderr; a failed write is of no consequence.
void write_diagnostic(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
}

}  // namespace

std::string find_java_executable(std::span<const std::filesystem::path> runtime_folders) {
    const std::string system_java(platform::java_program_name);
    bool searched = false;
    for (const auto& folder : runtime_folders) {
        if (!folder.is_absolute()) continue;
        searched = true;
        for (const auto& candidate : bundled_candidates(folder)) {
            if (is_present(candidate)) {
                write_diagnostic("Found bundled JRE at: " + platform::path_text(candidate));
                return platform::path_text(candidate);
            }
        }
    }
    if (searched) write_diagnostic("No bundled JRE found, will use system Java");
    return system_java;
}

}  // namespace velmor::launch
