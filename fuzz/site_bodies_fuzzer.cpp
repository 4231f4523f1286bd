// The game site's two JSON bodies: the first byte picks the manifest, read as
// the update check reads it, or the news, parsed and handed to the page whole.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/record.hpp"
#include "update/records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor;
    if (size == 0) return 0;
    std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        auto manifest = record::from_text<update::Manifest>(body);
        if (!manifest) return 0;
        update::UpdateInfo info{.updateAvailable = true,
                                .version = manifest->latest.standalone,
                                .file = update::standalone_entry(*manifest)};
        (void)record::to_json(info).dump();
    } else {
        auto news = record::parse_strict(body);
        if (!news) return 0;
        // The page receives the value inside the answer's envelope.
        Json envelope = Json::object();
        envelope["ok"] = *news;
        (void)envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return 0;
}
