/*
 * Gives the file name of the Java program on Windows.
 */
#include "platform/java.hpp"

namespace velmor::platform {

const std::string_view java_program_name = "java.exe";

}  // namespace velmor::platform
