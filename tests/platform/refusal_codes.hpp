#pragma once

// The system's error numbers behind refusals that the portable tests expect,
// so that they can assert the whole text the system gives for them.

namespace velmor::testing::refusal_codes {

// Opening a file that another handle holds locked.
[[nodiscard]] int locked_file();
// Opening a folder as a file.
[[nodiscard]] int folder_opened_as_file();

}  // namespace velmor::testing::refusal_codes
