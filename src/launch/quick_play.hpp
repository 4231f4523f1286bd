#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace velmor::launch {

// One login of a Quick Play launch. The password is in clear text and lives
// only as long as the call that starts the client.
struct QuickPlayCredentials {
    std::string username;
    std::string password;
};

// Holds the calling thread for the half second between two client starts.
void pause_between_starts();

// Starts one game client per credential pair, in list order, pausing between
// starts but not after the last. Stops at the first client that cannot be
// started; those started before keep running. Folders as for launch_client.
[[nodiscard]] std::expected<void, std::string> launch_quick_play(
    const std::filesystem::path& game_folder, std::span<const std::filesystem::path> java_runtime_folders,
    const std::vector<QuickPlayCredentials>& credentials, const std::function<void()>& pause = pause_between_starts);

}  // namespace velmor::launch

template <>
struct velmor::record::Schema<velmor::launch::QuickPlayCredentials> {
    static constexpr std::string_view name = "QuickPlayCredentials";
    static constexpr auto fields = std::tuple{
        field("username", &launch::QuickPlayCredentials::username),
        field("password", &launch::QuickPlayCredentials::password),
    };
};
