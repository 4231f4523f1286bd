#include "store/commands.hpp"

#include "host/build_settings.hpp"
#include "store/characters_file.hpp"
#include "store/config_file.hpp"
#include "store/credential_key.hpp"
#include "store/data_folder.hpp"

namespace velmor::store {

void register_commands(bridge::CommandTable& table) {
    using bridge::RunsOn;
    table.add(bridge::command("get_config", RunsOn::Foreground, bridge::no_arguments(),
                              []() -> std::expected<Config, std::string> {
                                  return get_config(current_data_folder());
                              }));
    table.add(bridge::command("save_config", RunsOn::Foreground, bridge::arguments<Config>("config"),
                              [](const Config& config) { return save_config(current_data_folder(), config); }));
    table.add(bridge::command("get_characters", RunsOn::Foreground, bridge::no_arguments(),
                              []() -> std::expected<std::vector<Character>, std::string> {
                                  return get_characters(current_data_folder());
                              }));
    table.add(bridge::command("save_characters", RunsOn::Foreground,
                              bridge::arguments<std::vector<Character>>("characters"),
                              [](const std::vector<Character>& characters) {
                                  return save_characters(current_data_folder(), characters);
                              }));
    // In the background: the keyring may be slow to answer, or not answer at all.
    table.add(bridge::command("get_credential_key", RunsOn::Background, bridge::no_arguments(),
                              []() -> std::expected<CredentialKey, std::string> {
                                  return credential_key(build::credential_passphrase);
                              }));
}

}  // namespace velmor::store
