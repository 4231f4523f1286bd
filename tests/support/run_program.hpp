#pragma once

// Runs a program to its end, as a studio would from a shell, and gives its
// exit status and what it printed.

#include <string>
#include <vector>

namespace velmor::testing {

struct ProgramResult {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

[[nodiscard]] ProgramResult run_program(const std::vector<std::string>& arguments);

}  // namespace velmor::testing
