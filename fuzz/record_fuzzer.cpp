// Reads the input as one record type. Whatever reads must write back to text
// that reads as the same record, as a save followed by a load does.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/record.hpp"
#include "launch/quick_play.hpp"
#include "store/records.hpp"
#include "update/records.hpp"

namespace {

#if defined(VELMOR_FUZZ_RECORD_config)
using Fuzzed = velmor::store::Config;
#elif defined(VELMOR_FUZZ_RECORD_characters)
using Fuzzed = std::vector<velmor::store::Character>;
#elif defined(VELMOR_FUZZ_RECORD_manifest)
using Fuzzed = velmor::update::Manifest;
#elif defined(VELMOR_FUZZ_RECORD_update_info)
using Fuzzed = velmor::update::UpdateInfo;
#elif defined(VELMOR_FUZZ_RECORD_quick_play)
using Fuzzed = std::vector<velmor::launch::QuickPlayCredentials>;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = record::from_text<Fuzzed>(text);
    if (!read) return 0;
    Json written = record::to_json(*read);
    auto again = record::from_text<Fuzzed>(record::to_pretty_text(written));
    if (!again || record::to_json(*again) != written) __builtin_trap();
    return 0;
}
