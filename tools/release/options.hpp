/*
 * Holds one plain struct per command, carrying the values of its options. It also holds the
 * Command variant that parse_command returns and main dispatches on with std::visit.
 */
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace velmor::release {

struct KeygenCommand {
    std::filesystem::path secret_key;
};

struct PublishCommand {
    std::filesystem::path site;
    std::filesystem::path client;
    std::string version;
    // Left empty when no changelog text was given.
    std::optional<std::string> changelog;
    std::filesystem::path secret_key;
};

struct PublishLauncherCommand {
    std::filesystem::path site;
    std::filesystem::path installer;
    std::string version;
    std::optional<std::string> notes;
    std::filesystem::path secret_key;
};

struct VerifyCommand {
    std::filesystem::path site;
    // Kept as the text given, which the usage allows to be a key or a file.
    std::string public_key;
};

using Command = std::variant<KeygenCommand, PublishCommand, PublishLauncherCommand, VerifyCommand>;

// Reads the command line after the program's name; the error says what was wrong.
[[nodiscard]] std::expected<Command, std::string> parse_command(std::span<char* const> arguments);

[[nodiscard]] std::string usage();

}  // namespace velmor::release
