/*
 * Builds the JavaScript that gives a page its hostBridge object, and the messages the host sends
 * back. bridge_script fills the template with one of two channel snippets, each defining send; the
 * shared part uses send for invoke and window operations, keeps the event listeners, and relays
 * mouse-downs on the drag region. Events reach deliver either as a script calling
 * __velmorBridgeReceive (event_script) or as an event web message, and answers come back as text
 * that unwrap parses.
 */
#include "platform/page_bridge/script.hpp"

#include "platform/page_bridge/message.hpp"

namespace velmor::platform::page_bridge {
namespace {

// `send` posts one message and resolves with the host's answer text.
constexpr std::string_view webkit_channel = R"JS(
  const channel = window.webkit.messageHandlers.@HANDLER@;
  const send = (message) => channel.postMessage(JSON.stringify({ key, ...message }));
)JS";

// Web messages carry no replies: each call has a number, which its answer names.
constexpr std::string_view web_message_channel = R"JS(
  const channel = window.chrome.webview;
  const post = channel.postMessage.bind(channel);
  const waiting = new Map();
  let lastId = 0;
  const send = (message) => new Promise((resolve) => {
    const id = ++lastId;
    waiting.set(id, resolve);
    post(JSON.stringify({ key, id, ...message }));
  });
  channel.addEventListener("message", (event) => {
    if (typeof event.data !== "string") return;
    const message = JSON.parse(event.data);
    if (message.kind === "answer" && waiting.has(message.id)) {
      const resolve = waiting.get(message.id);
      waiting.delete(message.id);
      resolve(message.text);
    } else if (message.kind === "event") {
      deliver(message.event, message.payload);
    }
  });
)JS";

// Answers arrive as JSON text ({"ok": result} or {"error": text}) and are
// parsed here, so that object members keep the host's order. A call's
// arguments go as JSON text inside the message: the host reads the message
// first and the arguments after it, so arguments it cannot read still get an answer.
constexpr std::string_view script_template = R"JS((() => {
  "use strict";
  const key = @KEY@;
@CHANNEL@
  const unwrap = (text) => {
    const answer = JSON.parse(text);
    if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
    return answer.ok;
  };
  const listeners = new Map();
  const currentWindow = Object.freeze({
    minimize: () => send({ kind: "window", operation: "minimize" }).then(() => undefined),
    close: () => send({ kind: "window", operation: "close" }).then(() => undefined),
  });
  const hostBridge = Object.freeze({
    invoke(command, args = {}) {
      return send({ kind: "invoke", command: String(command), args: JSON.stringify(args) }).then(unwrap);
    },
    listen(event, handler) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, []);
      listeners.get(name).push(handler);
      return Promise.resolve(() => {
        const handlers = listeners.get(name) || [];
        const index = handlers.indexOf(handler);
        if (index >= 0) handlers.splice(index, 1);
      });
    },
    getCurrentWindow() {
      return currentWindow;
    },
  });
  Object.defineProperty(window, "hostBridge", { value: hostBridge, enumerable: true });
  function deliver(event, payloadText) {
    const payload = JSON.parse(payloadText);
    for (const handler of [...(listeners.get(event) || [])]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }
  Object.defineProperty(window, "__velmorBridgeReceive", {
    value(senderKey, event, payloadText) {
      if (senderKey === key) deliver(event, payloadText);
    },
  });
  const controls = "button, a, input, select, textarea, label, [role=button]";
  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.closest(@DRAG@) || event.target.closest(controls)) return;
    event.preventDefault();
    send({ kind: "window", operation: "drag", x: event.screenX, y: event.screenY });
  }, true);
})();
)JS";

// Each search restarts after the inserted value, so a value that itself contains the placeholder
// is not replaced again.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

// Encodes text as a JSON string literal, which the script reads as a JavaScript string, so keys,
// selectors and payloads arrive quoted and escaped.
std::string script_string(std::string_view text) {
    return Json(std::string(text)).dump();
}

}  // namespace

std::string bridge_script(Channel channel, std::string_view bridge_key, std::string_view drag_region_selector) {
    std::string script(script_template);
    // The channel goes in first because the WebKit snippet holds @HANDLER@, which is replaced
    // after it.
    replace_all(script, "@CHANNEL@", channel == Channel::WebKitMessageHandler ? webkit_channel : web_message_channel);
    // The quoted key is compared by __velmorBridgeReceive in the page and checked by the host on
    // every message it reads.
    replace_all(script, "@KEY@", script_string(bridge_key));
    // Inserted unquoted as a property name, so message_handler_name must stay a valid identifier.
    replace_all(script, "@HANDLER@", message_handler_name);
    replace_all(script, "@DRAG@", script_string(drag_region_selector));
    return script;
}

// Key k, event "progress" and payload {"n":1} give window.__velmorBridgeReceive("k", "progress",
// "{\"n\":1}"); the payload travels as text, and deliver parses it.
std::string event_script(std::string_view bridge_key, std::string_view event, std::string_view payload_json) {
    return "window.__velmorBridgeReceive(" + script_string(bridge_key) + ", " + script_string(event) + ", " +
           script_string(payload_json) + ");";
}

// The answer's text is nested as a string inside the envelope; the web-message listener passes
// message.text to unwrap, which parses it a second time.
std::string answer_message(const Json& id, const bridge::Answer& answer) {
    return Json{{"kind", "answer"}, {"id", id}, {"text", answer_text(answer)}}.dump();
}

// Unlike the other dumps here, this one turns invalid UTF-8 in the event name or payload into
// U+FFFD instead of failing.
std::string event_message(std::string_view event, std::string_view payload_json) {
    return Json{{"kind", "event"}, {"event", event}, {"payload", payload_json}}.dump(-1, ' ', false,
                                                                                     Json::error_handler_t::replace);
}

}  // namespace velmor::platform::page_bridge
