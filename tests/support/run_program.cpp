/*
 * Runs the program at the path in the first argument, with standard input read from /dev/null and
 * standard output and error written to two files in a temporary folder. It waits for the program
 * to end, then reads both files back; the folder is removed on return.
 */
#include "support/run_program.hpp"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/file_test_support.hpp"

extern char** environ;

namespace velmor::testing {

ProgramResult run_program(const std::vector<std::string>& arguments) {
    TemporaryFolder outputs("program");
    const std::string out = (outputs / "out").string();
    const std::string err = (outputs / "err").string();
    // The copies give posix_spawn the non-const char pointers it takes, and the array must end
    // with a null pointer.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("could not start " + arguments[0]);
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1, .out = read_bytes(out), .err = read_bytes(err)};
}

}  // namespace velmor::testing
