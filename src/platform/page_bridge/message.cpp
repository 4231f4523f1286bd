#include "platform/page_bridge/message.hpp"

#include <algorithm>

namespace velmor::platform::page_bridge {
namespace {

// A member of a message, or the fallback when it is absent or of another type.
std::string text_member(const Json& message, const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

int number_member(const Json& message, const char* key) {
    auto found = message.find(key);
    if (found == message.end() || !found->is_number()) return 0;
    return static_cast<int>(std::clamp(found->get<double>(), -1e6, 1e6));
}

// The arguments travel as JSON text of their own inside the message, so that a
// call whose arguments do not read is still a call, answered with the argument error.
record::ReadResult<Json> call_arguments(const Json& message) {
    auto found = message.find("args");
    if (found == message.end()) return Json::object();
    if (!found->is_string()) return *found;
    return record::parse_strict(found->get<std::string>(), record::LoneSurrogates::Replace);
}

}  // namespace

BridgeMessage read_bridge_message(std::string_view text, std::string_view bridge_key) {
    auto message = record::parse_strict(text, record::LoneSurrogates::Replace);
    if (!message || !message->is_object()) return DroppedMessage{"a message that is not a JSON object"};
    if (text_member(*message, "key") != bridge_key) return DroppedMessage{"a call without the bridge key"};

    std::string kind = text_member(*message, "kind");
    if (kind == "window") {
        return WindowOperation{text_member(*message, "operation"), number_member(*message, "x"),
                               number_member(*message, "y"), message->value("id", Json(nullptr))};
    }
    auto command = message->find("command");
    if (kind != "invoke" || command == message->end() || !command->is_string()) {
        return DroppedMessage{"a malformed call"};
    }
    return BridgeCall{command->get<std::string>(), call_arguments(*message), message->value("id", Json(nullptr))};
}

std::string answer_text(const bridge::Answer& answer) {
    Json envelope = Json::object();
    if (answer) {
        envelope["ok"] = *answer;
    } else {
        envelope["error"] = answer.error();
    }
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace velmor::platform::page_bridge
