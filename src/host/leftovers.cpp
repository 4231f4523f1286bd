#include "host/leftovers.hpp"

#include "platform/atomic_file.hpp"
#include "update/files.hpp"

namespace velmor::host {

void remove_interrupted_writes(const std::filesystem::path& game_folder, const std::filesystem::path& data_folder) {
    platform::remove_interrupted_replacements(game_folder, {update::client_file_name, update::local_manifest_name,
                                                        update::accepted_serial_name});
    platform::remove_interrupted_replacements(data_folder, {"config.json", "characters.json"});
}

}  // namespace velmor::host
