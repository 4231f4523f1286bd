#pragma once

#include <string>
#include <vector>

namespace velmor::platform {

// Environment settings this process makes for the libraries it uses itself,
// and which the programs it starts (the game client, a link's handler) must
// not inherit.

// Sets `name` to `value`, unless the user has set it already. Call it before
// other threads start: the environment is not safe to change beside them.
void set_for_this_process_only(const char* name, const char* value);

// The names this process set for itself, to leave out of a started program's environment.
[[nodiscard]] std::vector<std::string> names_set_for_this_process_only();

// This process's environment without those names, as execve takes it: the
// entries point into the environment, and the list ends with a null pointer.
[[nodiscard]] std::vector<char*> environment_for_started_programs();

}  // namespace velmor::platform
