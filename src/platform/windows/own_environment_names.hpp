#pragma once

#include <string_view>

namespace velmor::platform {

// Whether this process set the variable `name` for itself only (own_environment.hpp).
[[nodiscard]] bool is_set_for_this_process_only(std::string_view name);

}  // namespace velmor::platform
