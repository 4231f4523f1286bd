#include "host/leftovers.hpp"

#include "platform/atomic_file.hpp"
#include "store/files.hpp"
#include "update/files.hpp"
#include "update/partial_download.hpp"

namespace velmor::host {

void remove_interrupted_writes(const std::filesystem::path& game_folder, const std::filesystem::path& data_folder) {
    platform::remove_interrupted_replacements(
        game_folder, {update::client_file_name, update::local_manifest_name, update::accepted_serial_name,
                      update::accepted_launcher_serial_name, update::partial_record_name});
    platform::remove_interrupted_replacements(data_folder, {store::config_file_name, store::characters_file_name});
    // An unfinished download stays for the next attempt, unless no attempt can use it.
    update::discard_stale_partial(game_folder, std::filesystem::file_time_type::clock::now());
}

}  // namespace velmor::host
