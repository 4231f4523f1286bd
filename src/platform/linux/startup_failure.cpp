#include "platform/startup_failure.hpp"

#include <cstdio>

namespace velmor::platform {

// Started from a desktop entry, standard error reaches the session's journal.
void report_startup_failure(std::string_view, std::string_view what, std::string_view description) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(description.size()), description.data());
}

}  // namespace velmor::platform
