#pragma once

#include <filesystem>

namespace velmor::host {

// Removes the new files of replacements that an earlier run did not finish (a
// kill during a save, a window closed during a download), in the game
// folder and the data folder, and a partial download that no later attempt
// can use (see update::discard_stale_partial). Files that a running launcher
// is writing stay.
void remove_interrupted_writes(const std::filesystem::path& game_folder, const std::filesystem::path& data_folder);

}  // namespace velmor::host
