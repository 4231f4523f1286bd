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
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        std::string_view name = arguments[i];
        if (!known.contains(name)) return std::unexpected("unknown option " + std::string(name));
        if (i + 1 >= arguments.size()) return std::unexpected(std::string(name) + " needs a value");
        if (!values.emplace(name, arguments[i + 1]).second) {
            return std::unexpected(std::string(name) + " is given twice");
        }
    }
    return values;
}

std::expected<std::string, std::string> required(const Values& values, std::string_view name) {
    auto found = values.find(name);
    if (found == values.end()) return std::unexpected(std::string(name) + " is required");
    return found->second;
}

}  // namespace

std::string usage() {
    return "usage: velmor-release keygen --secret-key FILE\n"
           "       velmor-release publish --site DIR --client FILE --version V [--changelog TEXT] --secret-key FILE\n"
           "       velmor-release publish-launcher --site DIR --installer FILE --version V [--notes TEXT]\n"
           "                                       --secret-key FILE\n"
           "       velmor-release verify --site DIR --public-key KEY\n"
           "keygen writes a new secret key (readable by its owner alone) and prints the public key\n"
           "for VELMOR_RELEASE_KEYS on its last line. publish puts the client under DIR/download/standalone/V\n"
           "and writes DIR/manifest.json and its signature DIR/manifest.json.sig. publish-launcher puts the\n"
           "Windows installer under DIR/download/launcher/V and writes DIR/launcher.json and its signature\n"
           "DIR/launcher.json.sig. verify checks what DIR serves.\n";
}

std::expected<Command, std::string> parse_command(std::span<char* const> arguments) {
    if (arguments.empty()) return std::unexpected("a command is required: keygen, publish, publish-launcher or verify");
    std::string_view command = arguments[0];
    auto rest = arguments.subspan(1);
    if (command == "keygen") {
        auto values = read_values(rest, {"--secret-key"});
        if (!values) return std::unexpected(values.error());
        auto secret_key = required(*values, "--secret-key");
        if (!secret_key) return std::unexpected(secret_key.error());
        return KeygenCommand{.secret_key = *secret_key};
    }
    if (command == "publish") {
        auto values = read_values(rest, {"--site", "--client", "--version", "--changelog", "--secret-key"});
        if (!values) return std::unexpected(values.error());
        PublishCommand publish;
        for (auto [name, target] : {std::pair{"--site", &publish.site}, std::pair{"--client", &publish.client},
                                    std::pair{"--secret-key", &publish.secret_key}}) {
            auto value = required(*values, name);
            if (!value) return std::unexpected(value.error());
            *target = *value;
        }
        auto version = required(*values, "--version");
        if (!version) return std::unexpected(version.error());
        publish.version = *version;
        if (auto changelog = values->find("--changelog"); changelog != values->end())
            publish.changelog = changelog->second;
        return publish;
    }
    if (command == "publish-launcher") {
        auto values = read_values(rest, {"--site", "--installer", "--version", "--notes", "--secret-key"});
        if (!values) return std::unexpected(values.error());
        PublishLauncherCommand publish;
        for (auto [name, target] : {std::pair{"--site", &publish.site}, std::pair{"--installer", &publish.installer},
                                    std::pair{"--secret-key", &publish.secret_key}}) {
            auto value = required(*values, name);
            if (!value) return std::unexpected(value.error());
            *target = *value;
        }
        auto version = required(*values, "--version");
        if (!version) return std::unexpected(version.error());
        publish.version = *version;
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
        return VerifyCommand{.site = *site, .public_key = *public_key};
    }
    return std::unexpected("unknown command " + std::string(command) + ": keygen, publish, publish-launcher or verify");
}

}  // namespace velmor::release
