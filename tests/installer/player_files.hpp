#pragma once

// Files of the player's own, as a launcher that has run leaves them: settings
// in Roaming AppData, the game folder with the WebView2 profile in Local
// AppData. Removed again at the end, with the folders made for them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmor::installer_test {

class PlayerFiles {
public:
    PlayerFiles();
    PlayerFiles(const PlayerFiles&) = delete;
    PlayerFiles& operator=(const PlayerFiles&) = delete;
    ~PlayerFiles();

    // What a launcher that ran since may have done to its log.
    enum class Log {
        Unchanged,
        AppendedTo,  // the log's first bytes are still the ones written
    };

    // The files that are gone or no longer hold what was written, by path.
    [[nodiscard]] std::vector<std::string> changed(Log log = Log::Unchanged) const;

private:
    std::vector<std::pair<std::filesystem::path, std::string>> files_;
    std::filesystem::path log_;
    std::vector<std::filesystem::path> made_folders_;
};

}  // namespace velmor::installer_test
