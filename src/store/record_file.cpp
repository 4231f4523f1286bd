#include "store/record_file.hpp"

#include "platform/atomic_file.hpp"

namespace velmor::store {

std::expected<void, std::string> write_json_file(const std::filesystem::path& path, const Json& value) {
    return platform::replace_file(path, record::to_pretty_text(value));
}

}  // namespace velmor::store
