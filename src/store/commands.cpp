#include "store/commands.hpp"

#include <chrono>
#include <cstdio>

#include "platform/paths.hpp"
#include "services/launcher_log.hpp"
#include "store/characters_file.hpp"
#include "store/config_file.hpp"
#include "store/data_folder.hpp"

namespace velmor::store {
namespace {

// The page's log says where a file that did not read was kept before a save replaced it.
void log_kept_copy(const std::filesystem::path& kept_copy) {
    auto line = services::log_line(std::chrono::system_clock::now(), "ERROR",
                                   "A stored file did not read; its old content was kept as " + kept_copy.string());
    std::fprintf(stderr, "%s\n", line.c_str());
    (void)services::write_log(platform::launcher_folder(), line);
}

}  // namespace

void register_commands(bridge::CommandTable& table) {
    using bridge::RunsOn;
    table.add(bridge::command("get_config", RunsOn::Foreground, bridge::no_arguments(),
                              []() -> std::expected<Config, std::string> {
                                  return get_config(current_data_folder());
                              }));
    table.add(bridge::command("save_config", RunsOn::Foreground, bridge::arguments<Config>("config"),
                              [](const Config& config) {
                                  return save_config(current_data_folder(), config, log_kept_copy);
                              }));
    table.add(bridge::command("get_characters", RunsOn::Foreground, bridge::no_arguments(),
                              []() -> std::expected<std::vector<Character>, std::string> {
                                  return get_characters(current_data_folder());
                              }));
    table.add(bridge::command("save_characters", RunsOn::Foreground,
                              bridge::arguments<std::vector<Character>>("characters"),
                              [](const std::vector<Character>& characters) {
                                  return save_characters(current_data_folder(), characters, log_kept_copy);
                              }));
}

}  // namespace velmor::store
