#include "store/commands.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

#include "services/launcher_log.hpp"
#include "store/config_file.hpp"
#include "store/credential_key.hpp"
#include "store/shared_characters.hpp"
#include "platform/path_text.hpp"

namespace velmor::store {
namespace {

// The host's notes about stored files go where the page's lines go, and to standard error.
void log_note(const std::filesystem::path& game_folder, std::string_view level, const std::string& message) {
    auto line = services::log_line(std::chrono::system_clock::now(), level, message);
    std::fprintf(stderr, "%s\n", line.c_str());
    (void)services::write_log(game_folder, line);
}

// The page's log says where a file that did not read was kept before a save replaced it.
void log_kept_copy(const std::filesystem::path& game_folder, const std::filesystem::path& kept_copy) {
    log_note(game_folder, "ERROR",
             "A stored file did not read; its old content was kept as " + platform::path_text(kept_copy));
}

void log_merge(const std::filesystem::path& game_folder, const std::optional<std::filesystem::path>& kept_copy) {
    static constexpr std::string_view changed =
        "Another launcher changed the saved characters since this one read them";
    if (!kept_copy) return log_note(game_folder, "INFO", std::string(changed) + "; its changes were kept");
    log_note(game_folder, "ERROR",
             std::string(changed) +
                 "; where both changed a character this one's change was saved, and the other "
                 "launcher's list was kept as " +
                 platform::path_text(*kept_copy));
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
    table.add(bridge::command(
        "save_config", RunsOn::Foreground, bridge::arguments<Config>("config"),
        [folder, kept_copy_notice](const Config& config) { return save_config(folder, config, kept_copy_notice); }));
    // Foreground commands run one at a time on the main thread, so the two share the list unguarded.
    auto characters_file = std::make_shared<SharedCharacters>(folder);
    CharacterSaveNotices notices{
        .damaged = kept_copy_notice,
        .merged = [game_folder = context.game_folder](
                      const std::optional<std::filesystem::path>& kept_copy) { log_merge(game_folder, kept_copy); },
    };
    table.add(bridge::command(
        "get_characters", RunsOn::Foreground, bridge::no_arguments(),
        [characters_file]() -> std::expected<std::vector<Character>, std::string> { return characters_file->read(); }));
    table.add(bridge::command("save_characters", RunsOn::Foreground,
                              bridge::arguments<std::vector<Character>>("characters"),
                              [characters_file, notices](const std::vector<Character>& characters) {
                                  return characters_file->save(characters, notices);
                              }));
    // In the background: the keyring may be slow to answer, or not answer at all.
    table.add(
        bridge::command("get_credential_key", RunsOn::Background, bridge::no_arguments(),
                        [passphrase = context.credential_passphrase]() -> std::expected<CredentialKey, std::string> {
                            return credential_key(passphrase);
                        }));
}

}  // namespace velmor::store
