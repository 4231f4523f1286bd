#include "platform/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/own_environment.hpp"
#include "platform/system_error.hpp"

namespace velmor::platform {
namespace {

constexpr std::string_view program_not_found = "program not found";

// How far descriptors are closed one by one when the kernel cannot mark them all in one call.
constexpr rlim_t descriptor_scan_limit = 65536;

bool is_executable_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string search_path() {
    if (const char* configured = std::getenv("PATH")) return configured;
    // Without PATH, the system's default search path, as the exec family uses.
    std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return {};
    std::string fallback(size, '\0');
    ::confstr(_CS_PATH, fallback.data(), size);
    fallback.pop_back();  // the terminating NUL
    return fallback;
}

// Looks a bare program name up in the PATH folders, as a shell would, except
// that an empty entry does not stand for the working folder: what starts must
// not depend on where the launcher happened to be started from. The result is
// absolute because the program starts in another working folder.
std::optional<std::string> find_on_path(std::string_view name) {
    std::string folders = search_path();
    std::string_view rest = folders;
    while (true) {
        auto separator = rest.find(':');
        std::string_view folder = rest.substr(0, separator);
        if (!folder.empty()) {
            std::string candidate = std::string(folder) + "/" + std::string(name);
            if (is_executable_file(candidate)) {
                std::error_code ignored;
                auto absolute = std::filesystem::absolute(candidate, ignored);
                return absolute.empty() ? candidate : absolute.string();
            }
        }
        if (separator == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(separator + 1);
    }
}

// Everything the new process needs, prepared before forking: between fork and
// exec only async-signal-safe calls are allowed, since other threads of this
// process may hold locks (the allocator's among them) at the moment of the fork.
struct LaunchPlan {
    const char* executable;
    char* const* argv;
    char* const* environment;
    const char* working_folder;
    int report_fd;
    int descriptor_limit;
};

[[noreturn]] void report_and_exit(int report_fd, int error_number) {
    // Four bytes fit in any pipe buffer, so the write does not block.
    [[maybe_unused]] auto ignored = ::write(report_fd, &error_number, sizeof error_number);
    ::_exit(127);
}

void close_inherited_descriptors(int keep, int limit) {
    // Close-on-exec rather than closed, so the report pipe stays usable up to the exec.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    for (int fd = 3; fd < limit; ++fd) {
        if (fd != keep) ::close(fd);
    }
}

// Handlers are reset by exec, but ignored signals and the mask are inherited.
void reset_signals() {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        ::sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void become_program(const LaunchPlan& plan) {
    if (::chdir(plan.working_folder) != 0) report_and_exit(plan.report_fd, errno);
    close_inherited_descriptors(plan.report_fd, plan.descriptor_limit);
    reset_signals();
    ::execve(plan.executable, plan.argv, plan.environment);
    report_and_exit(plan.report_fd, errno);
}

// The intermediate process: a new session, then the program as its child,
// then exit at once so that the program is handed to the system's reaper and
// never becomes a zombie of ours.
[[noreturn]] void run_intermediate(const LaunchPlan& plan) {
    if (::setsid() < 0) report_and_exit(plan.report_fd, errno);
    // _Fork skips the fork handlers of libraries, which need not be safe to run here.
    pid_t program = ::_Fork();
    if (program < 0) report_and_exit(plan.report_fd, errno);
    if (program == 0) become_program(plan);
    ::_exit(0);
}

int descriptor_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return static_cast<int>(descriptor_scan_limit);
    }
    return static_cast<int>(std::min(limit.rlim_cur, descriptor_scan_limit));
}

// Reaps the intermediate process; false when a signal killed it, possibly
// before it could start the program or report why not.
bool reap(pid_t intermediate) {
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0) {
        // ECHILD: reaped by the system already (SIGCHLD ignored); the pipe tells the rest.
        if (errno != EINTR) return true;
    }
    return !WIFSIGNALED(status);
}

// The error number sent back by the intermediate or the program before its exec, if any.
std::optional<int> read_report(int report_fd) {
    int error_number = 0;
    ssize_t received;
    do {
        received = ::read(report_fd, &error_number, sizeof error_number);
    } while (received < 0 && errno == EINTR);
    if (received == static_cast<ssize_t>(sizeof error_number)) return error_number;
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> start_detached_process(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        const std::filesystem::path& working_folder) {
    std::string executable = program;
    if (program.find('/') == std::string::npos) {
        auto found = find_on_path(program);
        if (!found) return std::unexpected(std::string(program_not_found));
        executable = std::move(*found);
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    auto environment = environment_for_started_programs();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(describe_system_error(errno));
    LaunchPlan plan{executable.c_str(),     argv.data(), environment.data(),
                    working_folder.c_str(), report[1],   descriptor_limit()};

    // No signal handler of ours may run in the new processes before they reset them.
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    pid_t intermediate = ::fork();
    int fork_error = errno;
    if (intermediate == 0) {
        ::close(report[0]);
        run_intermediate(plan);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);

    if (intermediate < 0) {
        ::close(report[0]);
        return std::unexpected(describe_system_error(fork_error));
    }
    bool handed_over = reap(intermediate);
    auto reported = read_report(report[0]);
    ::close(report[0]);
    if (reported) return std::unexpected(describe_system_error(*reported));
    if (!handed_over) return std::unexpected(describe_system_error(EINTR));
    return {};
}

}  // namespace velmor::platform
