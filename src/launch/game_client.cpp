/*
 * Builds the parts shared by both launch paths: the path of "client.jar" in the game folder, the
 * argument list of memory options followed by "-jar" and the archive, the credential switches, and
 * the detached start in the game folder.
 */
#include "launch/game_client.hpp"

#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/folders.hpp"
#include "platform/process.hpp"
#include "platform/path_text.hpp"

namespace velmor::launch::detail {
namespace {

constexpr std::string_view archive_name = "client.jar";
// Kept as one string and split on white space by `client_arguments`, so each option becomes its
// own argument.
constexpr std::string_view memory_options = "-Xmx2G -Xms512M";

}  // namespace

std::expected<std::string, std::string> find_client_archive(const std::filesystem::path& game_folder) {
    auto archive = game_folder / archive_name;
    // Any kind of entry will do: whether it really is a game archive is Java's business.
    std::error_code error;
    // An error while checking is treated as absent, so an unreadable folder also gives "Client JAR
    // not found".
    if (!std::filesystem::exists(archive, error) || error)
        return std::unexpected("Client JAR not found" + platform::in_folder(game_folder));
    return platform::path_text(archive);
}

std::vector<std::string> client_arguments(const std::string& archive) {
    std::vector<std::string> arguments;
    std::istringstream options{std::string(memory_options)};
    for (std::string option; options >> option;) arguments.push_back(option);
    // For archive "/g/client.jar" the list is "-Xmx2G", "-Xms512M", "-jar", "/g/client.jar".
    arguments.insert(arguments.end(), {"-jar", archive});
    return arguments;
}

std::string username_argument(const std::string& username) {
    // The value is joined straight to the switch with no quoting, so "player1" gives
    // "-username:player1".
    return "-username:" + username;
}

std::string password_argument(const std::string& password) {
    return "-password:" + password;
}

std::expected<void, std::string> start_client(const std::string& java, const std::vector<std::string>& arguments,
                                              const std::filesystem::path& game_folder) {
    return platform::start_detached_process(java, arguments, game_folder);
}

}  // namespace velmor::launch::detail
