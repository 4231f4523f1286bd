/*
 * Turns the words after the program's name into one of four command structs. parse_command reads
 * the first word as the command. read_values then collects the rest as "--name value" pairs,
 * limited to that command's options, into a map. required or take_required copy the mandatory
 * values, and the optional ones are looked up directly. Every failure comes back as a message for
 * the user, and usage gives the text printed with it.
 */
#include "options.hpp"

#include <map>
#include <set>
#include <string_view>

namespace velmor::release {
namespace {

using Values = std::map<std::string, std::string, std::less<>>;

// Reads "--name value" pairs; each name once, and only the ones the command knows.
std::expected<Values, std::string> read_values(std::span<char* const> arguments,
                                               const std::set<std::string_view>& known) {
    Values values;
    // Arguments are taken two at a time, and whatever follows a name is its value, so in
    // "--version --site" the version is "--site".
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        std::string_view name = arguments[i];
        // The name is checked before its value, so an unknown last word is reported as unknown,
        // not as lacking a value.
        if (!known.contains(name)) return std::unexpected("unknown option " + std::string(name));
        if (i + 1 >= arguments.size()) return std::unexpected(std::string(name) + " needs a value");
        // emplace leaves an existing entry in place and returns false, which is how a repeated
        // name is caught.
        if (!values.emplace(name, arguments[i + 1]).second) {
            return std::unexpected(std::string(name) + " is given twice");
        }
    }
    return values;
}

// The map's transparent comparator lets a string_view look up the std::string keys without
// building a string.
std::expected<std::string, std::string> required(const Values& values, std::string_view name) {
    auto found = values.find(name);
    if (found == values.end()) return std::unexpected(std::string(name) + " is required");
    return found->second;
}

// Copies each option into its target; each must be given.
template <class... Target>
std::expected<void, std::string> take_required(const Values& values, std::pair<const char*, Target*>... options) {
    // taken starts out holding success. After the first missing option it holds that error and the
    // remaining options are skipped, so with neither --site nor --client given the message is
    // "--site is required".
    std::expected<void, std::string> taken;
    auto take = [&](const auto& option) {
        if (!taken) return;
        auto value = required(values, option.first);
        if (value) {
            *option.second = *value;
        } else {
            taken = std::unexpected(value.error());
        }
    };
    (take(options), ...);
    return taken;
}

}  // namespace

std::string usage() {
    return "usage: velmor-release keygen --secret-key FILE\n"
           "       velmor-release publish --site DIR --client FILE --version V\n"
           "                              [--changelog TEXT | --changelog-file FILE] --secret-key FILE\n"
           "       velmor-release publish-launcher --site DIR --installer FILE --version V [--notes TEXT]\n"
           "                                       --secret-key FILE\n"
           "       velmor-release verify --site DIR --public-key KEY|FILE\n"
           "keygen writes a new secret key (readable by its owner alone) and its public key file (PEM)\n"
           "beside it, and prints the public key for VELMOR_RELEASE_KEYS on its last line. publish puts\n"
           "the client under DIR/download/standalone/V and writes DIR/manifest.json and its signature\n"
           "DIR/manifest.json.sig, taking turns with other publishes into DIR. publish-launcher puts the\n"
           "Windows installer under DIR/download/launcher/V and writes DIR/launcher.json and its signature\n"
           "DIR/launcher.json.sig in the same way. verify checks what DIR serves; it, like both publishes,\n"
           "first completes or undoes a publish into DIR that was cut short.\n";
}

std::expected<Command, std::string> parse_command(std::span<char* const> arguments) {
    if (arguments.empty()) return std::unexpected("a command is required: keygen, publish, publish-launcher or verify");
    std::string_view command = arguments[0];
    auto rest = arguments.subspan(1);
    if (command == "keygen") {
        // keygen knows only --secret-key, so any other option is refused as unknown.
        auto values = read_values(rest, {"--secret-key"});
        if (!values) return std::unexpected(values.error());
        auto secret_key = required(*values, "--secret-key");
        if (!secret_key) return std::unexpected(secret_key.error());
        return KeygenCommand{.secret_key = *secret_key};
    }
    if (command == "publish") {
        auto values =
            read_values(rest, {"--site", "--client", "--version", "--changelog", "--changelog-file", "--secret-key"});
        if (!values) return std::unexpected(values.error());
        PublishCommand publish;
        if (auto taken =
                take_required(*values, std::pair{"--site", &publish.site}, std::pair{"--client", &publish.client},
                              std::pair{"--version", &publish.version}, std::pair{"--secret-key", &publish.secret_key});
            !taken) {
            return std::unexpected(taken.error());
        }
        // The optional changelog options are read only after every required option is found, and
        // giving both is refused.
        if (auto changelog = values->find("--changelog"); changelog != values->end())
            publish.changelog = changelog->second;
        if (auto file = values->find("--changelog-file"); file != values->end()) {
            if (publish.changelog) return std::unexpected("give --changelog or --changelog-file, not both");
            publish.changelog_file = file->second;
        }
        return publish;
    }
    if (command == "publish-launcher") {
        auto values = read_values(rest, {"--site", "--installer", "--version", "--notes", "--secret-key"});
        if (!values) return std::unexpected(values.error());
        PublishLauncherCommand publish;
        if (auto taken =
                take_required(*values, std::pair{"--site", &publish.site}, std::pair{"--installer", &publish.installer},
                              std::pair{"--version", &publish.version}, std::pair{"--secret-key", &publish.secret_key});
            !taken) {
            return std::unexpected(taken.error());
        }
        if (auto notes = values->find("--notes"); notes != values->end()) publish.notes = notes->second;
        return publish;
    }
    if (command == "verify") {
        auto values = read_values(rest, {"--site", "--public-key"});
        if (!values) return std::unexpected(values.error());
        auto site = required(*values, "--site");
        if (!site) return std::unexpected(site.error());
        auto public_key = required(*values, "--public-key");
        if (!public_key) return std::unexpected(public_key.error());
        // The public key is kept as the text given; the usage allows either a key or a file there.
        return VerifyCommand{.site = *site, .public_key = *public_key};
    }
    return std::unexpected("unknown command " + std::string(command) + ": keygen, publish, publish-launcher or verify");
}

}  // namespace velmor::release
