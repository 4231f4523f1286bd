#pragma once

// Stand-ins for the bridge's threads in tests that need no real ones:
// background work and posted work run at once, and events are kept in the
// order sent, so that a test can check what arrived before an answer.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bridge.hpp"

namespace velmor::testing {

struct InlineThreads final : bridge::MainThread, bridge::TaskRunner, bridge::EventSink {
    // "name payload" of each event, in the order sent.
    std::vector<std::string> delivered;

    void post(std::function<void()> work) override { work(); }
    void spawn(std::function<void(std::stop_token)> task) override { task({}); }
    void emit(std::string_view event, Json payload) override {
        delivered.push_back(std::string(event) + " " + payload.dump());
    }
};

}  // namespace velmor::testing
