// Feeds the input to the host as a message of the page's bridge script and
// dispatches what it reads through a table with the launcher's argument types.
// Every call that carries the key must be answered exactly once, and the
// answer must turn into the text that goes back to the page.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/bridge.hpp"
#include "launch/quick_play.hpp"
#include "platform/page_bridge/message.hpp"
#include "store/records.hpp"
#include "update/records.hpp"

namespace {

using namespace velmor;
using bridge::RunsOn;

struct InlineThreads final : bridge::MainThread, bridge::TaskRunner, bridge::EventSink {
    void post(std::function<void()> work) override { work(); }
    void spawn(std::function<void(std::stop_token)> task) override { task({}); }
    void emit(std::string_view, Json) override {}
};

template <class... T>
void add(bridge::CommandTable& table, std::string name, RunsOn runs_on, bridge::Arguments<T...> keys) {
    table.add(
        bridge::command(std::move(name), runs_on, keys, [](const T&... values) -> std::expected<Json, std::string> {
            Json echoed = Json::array();
            (echoed.push_back(record::to_json(values)), ...);
            return echoed;
        }));
}

bridge::CommandTable launcher_shaped_commands() {
    bridge::CommandTable table;
    add(table, "get_config", RunsOn::Foreground, bridge::no_arguments());
    add(table, "save_config", RunsOn::Foreground, bridge::arguments<store::Config>("config"));
    add(table, "save_characters", RunsOn::Foreground, bridge::arguments<std::vector<store::Character>>("characters"));
    add(table, "download_update", RunsOn::Background, bridge::arguments<update::UpdateInfo>("updateInfo"));
    add(table, "launch_client", RunsOn::Foreground,
        bridge::arguments<std::string, std::string>("username", "password"));
    add(table, "launch_quick_play", RunsOn::Foreground,
        bridge::arguments<std::vector<launch::QuickPlayCredentials>>("credentials"));
    add(table, "write_log", RunsOn::Foreground, bridge::arguments<std::string>("message"));
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bridge::CommandTable table = launcher_shaped_commands();
    static InlineThreads threads;
    static bridge::Dispatcher dispatcher(table, threads, threads, threads);

    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto message = platform::page_bridge::read_bridge_message(text, "k");
    auto* call = std::get_if<platform::page_bridge::BridgeCall>(&message);
    if (call == nullptr) return 0;

    int answers = 0;
    dispatcher.dispatch(call->command, std::move(call->arguments), [&](bridge::Answer answer) {
        ++answers;
        (void)platform::page_bridge::answer_text(answer);
    });
    if (answers != 1) __builtin_trap();
    return 0;
}
