#pragma once

// The command bridge between the page and the host.
//
// Every command is one table entry: its name, its argument keys and types,
// whether it runs on the main thread (foreground) or on a worker thread
// (background), and the function that does the work. The dispatcher matches a
// call by name, reads the arguments in table order and answers exactly once.

#include <array>
#include <concepts>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/record.hpp"

namespace velmor::bridge {

// A command's answer: its JSON result, or the error text that rejects the page's promise.
using Answer = std::expected<Json, std::string>;
using Reply = std::function<void(Answer)>;

enum class RunsOn { Foreground, Background };

// Sends named events to the page. Callable from any thread; events reach the
// page in the order they were sent.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, Json payload) = 0;
};

// Runs work on the thread that owns the window, in the order posted.
class MainThread {
public:
    virtual ~MainThread() = default;
    virtual void post(std::function<void()> work) = 0;
};

// Starts background work on a worker thread.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void spawn(std::function<void()> task) = 0;
};

struct ArgumentSpec {
    std::string_view key;
    std::string type;
};

struct Command {
    std::string name;
    std::vector<ArgumentSpec> arguments;
    RunsOn runs_on = RunsOn::Foreground;
    // Reads the arguments from the call's argument object, then runs the command.
    std::function<Answer(const Json& arguments, EventSink& events)> run;
};

[[nodiscard]] std::string missing_key_error(std::string_view command, std::string_view key);
[[nodiscard]] std::string invalid_argument_error(std::string_view command, std::string_view key,
                                                 std::string_view reason);
[[nodiscard]] std::string not_found_error(std::string_view command);

// Reads one argument by the record rules, or gives the argument error text.
template <class T>
[[nodiscard]] std::expected<T, std::string> read_argument(std::string_view command, std::string_view key,
                                                          const Json& arguments) {
    auto found = arguments.is_object() ? arguments.find(key) : arguments.end();
    if (!arguments.is_object() || found == arguments.end()) {
        return std::unexpected(invalid_argument_error(command, key, missing_key_error(command, key)));
    }
    auto value = record::from_json<T>(*found);
    if (!value) return std::unexpected(invalid_argument_error(command, key, value.error()));
    return std::move(*value);
}

// The argument keys of a command, with their types as template parameters.
template <class... T>
struct Arguments {
    std::array<std::string_view, sizeof...(T)> keys;
};

template <class... T>
[[nodiscard]] constexpr Arguments<T...> arguments(std::convertible_to<std::string_view> auto... keys) {
    static_assert(sizeof...(T) == sizeof...(keys), "one key per argument type");
    return {{std::string_view(keys)...}};
}

[[nodiscard]] constexpr Arguments<> no_arguments() {
    return {};
}

namespace detail {

template <class T>
Answer to_answer(std::expected<T, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    if constexpr (std::is_void_v<T>) {
        return Json(nullptr);
    } else {
        return record::to_json(*result);
    }
}

template <class Fn, class... T>
decltype(auto) call_with_optional_events(Fn& fn, EventSink& events, T&&... values) {
    if constexpr (std::is_invocable_v<Fn&, EventSink&, T...>) {
        return fn(events, std::forward<T>(values)...);
    } else {
        return fn(std::forward<T>(values)...);
    }
}

template <class... T, class Fn, std::size_t... I>
Answer read_and_run(std::string_view name, const Arguments<T...>& keys, Fn& fn, const Json& call_arguments,
                    EventSink& events, std::index_sequence<I...>) {
    std::tuple<std::expected<T, std::string>...> values;
    std::string error;
    // Arguments are read in table order and the first error stops the call.
    [[maybe_unused]] auto read = [&](auto& slot, std::string_view key) {
        using Value = typename std::remove_cvref_t<decltype(slot)>::value_type;
        if (!error.empty()) return;
        slot = read_argument<Value>(name, key, call_arguments);
        if (!slot) error = slot.error();
    };
    (read(std::get<I>(values), keys.keys[I]), ...);
    if (!error.empty()) return std::unexpected(error);
    return to_answer(call_with_optional_events(fn, events, std::move(*std::get<I>(values))...));
}

}  // namespace detail

// Builds a table entry. `fn` takes the typed arguments (optionally preceded by
// an EventSink&) and returns std::expected<R, std::string>, where R is void, a
// record, a list of records or a Json value.
template <class... T, class Fn>
[[nodiscard]] Command command(std::string name, RunsOn runs_on, Arguments<T...> keys, Fn fn) {
    Command entry;
    entry.name = name;
    entry.runs_on = runs_on;
    std::size_t index = 0;
    ((entry.arguments.push_back({keys.keys[index++], record::detail::expected_name<T>()})), ...);
    entry.run = [name, keys, fn = std::move(fn)](const Json& call_arguments, EventSink& events) mutable {
        return detail::read_and_run(name, keys, fn, call_arguments, events, std::index_sequence_for<T...>());
    };
    return entry;
}

class CommandTable {
public:
    // A name registered twice is a programming error and aborts.
    void add(Command command);
    [[nodiscard]] const Command* find(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> names() const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

class Dispatcher {
public:
    Dispatcher(const CommandTable& commands, EventSink& events, MainThread& main_thread, TaskRunner& workers);

    // Answers every call exactly once: foreground commands before returning,
    // background commands from the main thread once their task ends.
    void dispatch(std::string_view name, Json arguments, Reply reply);

    // A call whose argument object could not be read (its reason in the error):
    // a command with arguments answers with the argument error for its first
    // key; a command without any ignores its arguments, as it ignores extra keys.
    void dispatch(std::string_view name, record::ReadResult<Json> arguments, Reply reply);

private:
    const CommandTable& commands_;
    EventSink& events_;
    MainThread& main_thread_;
    TaskRunner& workers_;
};

}  // namespace velmor::bridge
