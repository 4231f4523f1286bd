#include "store/config_file.hpp"

#include "platform/file_io.hpp"
#include "store/files.hpp"
#include "store/record_file.hpp"

namespace velmor::store {

std::filesystem::path config_file_path(const std::filesystem::path& data_folder) {
    return data_folder / config_file_name;
}

Config get_config(const std::filesystem::path& data_folder) {
    auto text = platform::read_whole_file(config_file_path(data_folder));
    if (!text) return Config{};
    // A record that does not read gives the whole default, never a mix of both.
    return record::from_text<Config>(*text).value_or(Config{});
}

std::expected<void, std::string> save_config(const std::filesystem::path& data_folder, const Config& config,
                                             const KeptCopyNotice& notice) {
    return write_json_file(config_file_path(data_folder), record::to_json(config), reads_as<Config>, notice);
}

}  // namespace velmor::store
