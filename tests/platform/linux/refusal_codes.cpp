#include "platform/refusal_codes.hpp"

#include <cerrno>

namespace velmor::testing::refusal_codes {

// flock refuses a second holder without waiting.
int locked_file() {
    return EWOULDBLOCK;
}
int folder_opened_as_file() {
    return EISDIR;
}

}  // namespace velmor::testing::refusal_codes
