#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "foundation/launcher_context.hpp"
#include "update/launcher_update.hpp"

namespace velmor::host {

// The launcher's update of itself, beside the window and never in its way:
// where the launcher installs its own releases, a thread looks for a newer
// one from the start, and the installer it verified runs as the process ends.
// Elsewhere (the system's package manager updates the launcher) it does nothing.
class SelfUpdate {
public:
    // Starts the look in the background.
    [[nodiscard]] static SelfUpdate start(const LauncherContext& context);

    SelfUpdate() = default;
    SelfUpdate(SelfUpdate&&) = default;
    SelfUpdate& operator=(SelfUpdate&&) = default;

    // Another launcher of this copy shows the window and updates it: this
    // one stops looking and installs nothing.
    void stand_down();

    // Called once as the launcher ends, whatever became of its window: waits
    // for the look to finish and starts the installer it verified, if any.
    void finish();

private:
    // Shared with the thread, which may outlive a moved-from object's place.
    std::shared_ptr<std::optional<update::VerifiedInstaller>> ready_;
    std::jthread worker_;
    bool stood_down_ = false;
    std::string own_version_;
    std::filesystem::path game_folder_;
    std::filesystem::path install_folder_;
};

}  // namespace velmor::host
