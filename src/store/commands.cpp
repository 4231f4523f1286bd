#include "store/commands.hpp"

#include "store/characters_file.hpp"
#include "store/config_file.hpp"
#include "store/credential_key.hpp"

namespace velmor::store {

void register_commands(bridge::CommandTable& table, const LauncherContext& context) {
    using bridge::RunsOn;
    const std::filesystem::path& folder = context.data_folder;
    table.add(bridge::command("get_config", RunsOn::Foreground, bridge::no_arguments(),
                              [folder]() -> std::expected<Config, std::string> { return get_config(folder); }));
    table.add(bridge::command("save_config", RunsOn::Foreground, bridge::arguments<Config>("config"),
                              [folder](const Config& config) { return save_config(folder, config); }));
    table.add(bridge::command("get_characters", RunsOn::Foreground, bridge::no_arguments(),
                              [folder]() -> std::expected<std::vector<Character>, std::string> {
                                  return get_characters(folder);
                              }));
    table.add(bridge::command("save_characters", RunsOn::Foreground,
                              bridge::arguments<std::vector<Character>>("characters"),
                              [folder](const std::vector<Character>& characters) {
                                  return save_characters(folder, characters);
                              }));
    // In the background: the keyring may be slow to answer, or not answer at all.
    table.add(bridge::command("get_credential_key", RunsOn::Background, bridge::no_arguments(),
                              [passphrase = context.credential_passphrase]()
                                  -> std::expected<CredentialKey, std::string> { return credential_key(passphrase); }));
}

}  // namespace velmor::store
