/*
 * Matches a page's call to a registered command by name and answers it once, with a JSON result or
 * error text. The table owns each entry in a name-ordered map. The dispatcher holds only
 * references to the table, event sink, main thread and worker runner, so all four must outlive it.
 * Foreground commands reply before dispatch returns, while background ones run on a worker and
 * post their answer to the main thread. Every run goes through run_guarded so exceptions become
 * rejections.
 */
#include "foundation/bridge.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

namespace velmor::bridge {
namespace {

// No exception may cross the bridge: any failure becomes the call's rejection.
Answer run_guarded(const Command& command, const Json& arguments, EventSink& events, std::stop_token stop) {
    try {
        return command.run(arguments, events, std::move(stop));
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        // Throws of types not derived from std::exception still become a rejection rather than
        // escaping.
        return std::unexpected(std::string("unknown error"));
    }
}

}  // namespace

std::string missing_key_error(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string not_found_error(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

void CommandTable::add(Command command) {
    // The name is copied first because the command is moved into the map before the failure
    // message needs it.
    auto name = command.name;
    if (!commands_.emplace(name, std::move(command)).second) {
        std::fprintf(stderr, "command %s registered twice\n", name.c_str());
        std::abort();
    }
}

const Command* CommandTable::find(std::string_view name) const {
    auto found = commands_.find(name);
    return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> names;
    // Names come out sorted, since the map is ordered by name.
    for (const auto& [name, command] : commands_) names.push_back(name);
    return names;
}

Dispatcher::Dispatcher(const CommandTable& commands, EventSink& events, MainThread& main_thread, TaskRunner& workers)
    : commands_(commands), events_(events), main_thread_(main_thread), workers_(workers) {}

void Dispatcher::dispatch(std::string_view name, record::ReadResult<Json> arguments, Reply reply) {
    if (arguments) return dispatch(name, std::move(*arguments), std::move(reply));
    const Command* command = commands_.find(name);
    // An unknown name goes on with an empty object so the other overload answers "not found". A
    // command without arguments runs as if given none.
    if (command == nullptr || command->arguments.empty()) return dispatch(name, Json::object(), std::move(reply));
    // For example, command "save" with first key "path" and reason "bad json" replies "invalid
    // args `path` for command `save`: bad json".
    reply(std::unexpected(invalid_argument_error(name, command->arguments.front().key, arguments.error())));
}

void Dispatcher::dispatch(std::string_view name, Json arguments, Reply reply) {
    const Command* command = commands_.find(name);
    if (command == nullptr) {
        reply(std::unexpected(not_found_error(name)));
        return;
    }
    if (command->runs_on == RunsOn::Foreground) {
        reply(run_guarded(*command, arguments, events_, {}));
        return;
    }
    // The task gets copies of its inputs; the answer travels back through the
    // main thread's queue, behind any events the task sent before it.
    workers_.spawn([command, arguments = std::move(arguments), reply = std::move(reply), &events = events_,
                    &main_thread = main_thread_](std::stop_token stop) mutable {
        // The answer sits behind a shared pointer so the posted work, held in a copyable
        // std::function, can still move it out.
        auto answer = std::make_shared<Answer>(run_guarded(*command, arguments, events, std::move(stop)));
        main_thread.post([reply = std::move(reply), answer] { reply(std::move(*answer)); });
    });
}

}  // namespace velmor::bridge
