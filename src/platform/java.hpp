#pragma once

#include <string_view>

namespace velmor::platform {

// File name of the Java runtime's launcher program on this system; it is both
// the file looked for in a bundled runtime and the name searched on PATH.
extern const std::string_view java_program_name;

}  // namespace velmor::platform
