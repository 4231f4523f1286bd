#include "services/launcher_log.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/paths.hpp"
#include "platform/system_error.hpp"
#include "services/commands.hpp"

namespace velmor::services {
namespace {

std::string open_error(int error_number) {
    return "Failed to open log file: " + platform::describe_system_error(error_number);
}

std::string write_error(int error_number) {
    return "Failed to write to log file: " + platform::describe_system_error(error_number);
}

// One append, repeated for whatever a short write left over.
bool append_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::filesystem::path log_file_path(const std::filesystem::path& launcher_folder) {
    return launcher_folder / "launcher.log";
}

std::expected<void, std::string> write_log(const std::filesystem::path& launcher_folder, std::string_view message) {
    // Append-only, so every write lands at the end even while others append too.
    int fd = ::open(log_file_path(launcher_folder).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(open_error(errno));

    if (!append_all(fd, message) || !append_all(fd, "\n")) {
        int error_number = errno;
        ::close(fd);
        return std::unexpected(write_error(error_number));
    }
    // Some file systems report a failed write only when the file is closed.
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(write_error(errno));
    return {};
}

void register_launcher_log(bridge::CommandTable& table) {
    table.add(bridge::command("write_log", bridge::RunsOn::Foreground, bridge::arguments<std::string>("message"),
                              [](const std::string& message) {
                                  return write_log(platform::launcher_folder(), message);
                              }));
}

}  // namespace velmor::services
