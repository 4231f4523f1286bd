// Runs the launcher's client download once, as the page's download command
// would, and reports what the benchmark needs beyond wall and CPU time: the
// peak resident memory and the rate of progress events.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>

#include <sys/resource.h>

#include "update/download.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Counts events, and the most that fell into any one second.
struct EventCounter final : velmor::bridge::EventSink {
    std::size_t count = 0;
    std::size_t busiest_second = 0;
    std::deque<Clock::time_point> last_second;

    void emit(std::string_view, velmor::Json) override {
        auto now = Clock::now();
        ++count;
        last_second.push_back(now);
        while (now - last_second.front() >= std::chrono::seconds(1)) last_second.pop_front();
        busiest_second = std::max(busiest_second, last_second.size());
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: velmor-download-bench SITE_URL LAUNCHER_FOLDER VERSION SIZE SHA256\n";
        return 2;
    }
    velmor::update::UpdateInfo info{
        .updateAvailable = true,
        .version = argv[3],
        .file = velmor::update::FileEntry{.os = "standalone",
                                          .version = argv[3],
                                          .url = std::nullopt,
                                          .size = std::strtoull(argv[4], nullptr, 10),
                                          .hash = argv[5],
                                          .changelog = std::nullopt},
    };

    EventCounter events;
    auto started = Clock::now();
    auto answer = velmor::update::download_update(argv[2], argv[1], info, events);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (!answer) {
        std::cerr << "download failed: " << answer.error() << '\n';
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << "peak_rss_mib=" << static_cast<double>(usage.ru_maxrss) / 1024.0 << " events=" << events.count
              << " events_per_second=" << static_cast<double>(events.count) / seconds
              << " busiest_second=" << events.busiest_second << '\n';
    return 0;
}
