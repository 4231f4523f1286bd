// Times the bridge round trip of `write_log` in a real WebKit window: a small
// page calls the launcher's own command table through the launcher's window
// shell, one call after the other, each as soon as the last one settled. The
// time between two calls arriving at the host is one whole round trip (answer
// to the page, promise settled, next call back to the host), taken with the
// host's clock because the page's clock counts whole milliseconds. Needs a
// display; writes launcher.log to the launcher's game folder (beside the
// executable when a portable.txt lies there).
//
// usage: velmor-bridge-bench [CALLS]    (default: 500, after 50 warm-up calls)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "host/launcher_commands.hpp"
#include "host/launcher_setup.hpp"
#include "host/task_runner.hpp"
#include "platform/window_shell.hpp"

namespace {

constexpr int warm_up_calls = 50;

constexpr std::string_view page = R"HTML(<!doctype html>
<meta charset="utf-8"><title>Bridge round trip</title>
<script>
(async () => {
  const calls = Number(location.hash.slice(1)) || 500;
  const line = (n) => `[${new Date().toISOString()}] [INFO] bridge round trip ${n}`;
  for (let i = 0; i < 50; i += 1) await hostBridge.invoke('write_log', { message: line(-1) });
  for (let i = 0; i <= calls; i += 1) await hostBridge.invoke('write_log', { message: line(i) });
  await hostBridge.invoke('report', {});
})();
</script>
)HTML";

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor;
    int calls = argc > 1 ? std::atoi(argv[1]) : 500;
    if (calls <= 0) calls = 500;

    const platform::PageFile files[] = {{"/index.html", "text/html", page}};
    auto shell = platform::WindowShell::create({
        .application_id = "com.velmor.launcher.bench",
        .title = "Bridge round trip",
        .width = 320,
        .height = 200,
        .icon_png = {},
        .page_files = files,
        .entry_path = "/index.html#" + std::to_string(calls),
        .content_security_policy = "default-src 'self'; script-src 'self' 'unsafe-inline'",
        .drag_region_selector = "nav",
        .bridge_key = "0123456789abcdef0123456789abcdef",
    });
    if (!shell) {
        std::fprintf(stderr, "velmor-bridge-bench: %s\n", shell.error().c_str());
        return EXIT_FAILURE;
    }

    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> arrivals;
    bool reported = false;
    auto commands = host::launcher_commands(host::launcher_context());
    commands.add(bridge::command("report", bridge::RunsOn::Foreground, bridge::no_arguments(),
                                 [&]() -> std::expected<void, std::string> {
                                     reported = true;
                                     (*shell)->close();
                                     return {};
                                 }));
    host::WorkerThreads workers;
    bridge::Dispatcher dispatcher(commands, (*shell)->events(), (*shell)->main_thread(), workers);
    (*shell)->set_call_handler([&](std::string_view command, record::ReadResult<Json> arguments, bridge::Reply reply) {
        if (command == "write_log") arrivals.push_back(Clock::now());
        dispatcher.dispatch(command, std::move(arguments), std::move(reply));
    });
    g_timeout_add_seconds(
        120,
        +[](gpointer shell) -> gboolean {
            static_cast<platform::WindowShell*>(shell)->close();
            return G_SOURCE_REMOVE;
        },
        shell->get());
    (*shell)->run();
    workers.stop_and_join();

    if (!reported || arrivals.size() < static_cast<std::size_t>(warm_up_calls + calls + 1)) {
        std::fprintf(stderr, "velmor-bridge-bench: the page did not finish its calls\n");
        return EXIT_FAILURE;
    }
    std::vector<double> times;
    for (auto at = arrivals.begin() + warm_up_calls + 1; at != arrivals.end(); ++at) {
        times.push_back(std::chrono::duration<double, std::milli>(*at - *(at - 1)).count());
    }
    std::printf("write_log round trip over %zu calls: p50 %.3f ms, p90 %.3f ms, max %.3f ms\n", times.size(),
                percentile(times, 0.5), percentile(times, 0.9), percentile(times, 1.0));
    return EXIT_SUCCESS;
}
