#pragma once

// A child process with a file size limit, for tests that need real write
// failures: permissions stop nothing when the tests run as root.

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmor::testing {

// Runs `work` in a child process that may not grow any file beyond `limit`
// bytes, and returns the text `work` returned. A write past the limit then
// fails with EFBIG instead of killing the child, as a full disk would fail it.
inline std::string run_with_file_size_limit(rlim_t limit, const std::function<std::string()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) std::abort();
    pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit file_size{limit, limit};
        std::string text = ::setrlimit(RLIMIT_FSIZE, &file_size) == 0 ? work() : "<setrlimit failed>";
        for (std::size_t sent = 0; sent < text.size();) {
            ssize_t written = ::write(channel[1], text.data() + sent, text.size() - sent);
            if (written <= 0) ::_exit(1);
            sent += static_cast<std::size_t>(written);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
    return text;
}

}  // namespace velmor::testing
