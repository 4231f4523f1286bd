#include "platform/refusal_codes.hpp"

#include <windows.h>

namespace velmor::testing::refusal_codes {

// The holder shares reading only.
int locked_file() {
    return ERROR_SHARING_VIOLATION;
}
// A folder opens only with backup semantics.
int folder_opened_as_file() {
    return ERROR_ACCESS_DENIED;
}

}  // namespace velmor::testing::refusal_codes
