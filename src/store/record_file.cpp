#include "store/record_file.hpp"

#include <system_error>

#include "platform/atomic_file.hpp"

namespace velmor::store {

std::expected<void, std::string> write_json_file(const std::filesystem::path& path, const Json& value) {
    // A failure to make the folder shows as the write's own error just below.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return platform::replace_file(path, record::to_pretty_text(value));
}

}  // namespace velmor::store
