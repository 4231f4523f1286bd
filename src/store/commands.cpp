#include "store/commands.hpp"

#include <chrono>
#include <cstdio>

#include "services/launcher_log.hpp"
#include "store/characters_file.hpp"
#include "store/config_file.hpp"
#include "store/credential_key.hpp"
#include "platform/path_text.hpp"

namespace velmor::store {
namespace {

// The page's log says where a file that did not read was kept before a save replaced it.
void log_kept_copy(const std::filesystem::path& game_folder, const std::filesystem::path& kept_copy) {
    auto line = services::log_line(std::chrono::system_clock::now(), "ERROR",
                                   "A stored file did not read; its old content was kept as " + platform::path_text(kept_copy));
    std::fprintf(stderr, "%s\n", line.c_str());
    (void)services::write_log(game_folder, line);
}

}  // namespace

void register_commands(bridge::CommandTable& table, const LauncherContext& context) {
    using bridge::RunsOn;
    const std::filesystem::path& folder = context.data_folder;
    auto kept_copy_notice = [game_folder = context.game_folder](const std::filesystem::path& kept_copy) {
        log_kept_copy(game_folder, kept_copy);
    };
    table.add(bridge::command("get_config", RunsOn::Foreground, bridge::no_arguments(),
                              [folder]() -> std::expected<Config, std::string> { return get_config(folder); }));
    table.add(bridge::command("save_config", RunsOn::Foreground, bridge::arguments<Config>("config"),
                              [folder, kept_copy_notice](const Config& config) {
                                  return save_config(folder, config, kept_copy_notice);
                              }));
    table.add(bridge::command("get_characters", RunsOn::Foreground, bridge::no_arguments(),
                              [folder]() -> std::expected<std::vector<Character>, std::string> {
                                  return get_characters(folder);
                              }));
    table.add(bridge::command("save_characters", RunsOn::Foreground,
                              bridge::arguments<std::vector<Character>>("characters"),
                              [folder, kept_copy_notice](const std::vector<Character>& characters) {
                                  return save_characters(folder, characters, kept_copy_notice);
                              }));
    // In the background: the keyring may be slow to answer, or not answer at all.
    table.add(bridge::command("get_credential_key", RunsOn::Background, bridge::no_arguments(),
                              [passphrase = context.credential_passphrase]()
                                  -> std::expected<CredentialKey, std::string> { return credential_key(passphrase); }));
}

}  // namespace velmor::store
