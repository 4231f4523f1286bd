#pragma once

#include <string>

namespace velmor::platform {

// The system's message for an error number followed by " (os error N)".
[[nodiscard]] std::string describe_system_error(int error_number);

}  // namespace velmor::platform
