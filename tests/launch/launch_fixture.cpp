/*
 * Supplies the launch tests' helpers: a shell script that stands in for Java and appends one
 * record per start, a parser and a poller that read those records back, a scan of /proc for this
 * process's children, and fixtures for environment variables and temporary folders.
 * write_fake_java bakes the record file's path into the script. wait_for_starts then polls that
 * file until the expected number of complete records appear, ordered by start time. The Linux
 * /proc layout and sysconf clock ticks are used throughout.
 */
#include "launch/launch_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <utility>
#include <unistd.h>

namespace velmor::testing {
namespace {

// Long enough for a loaded machine; only reached when a start never happens.
constexpr auto start_wait_limit = std::chrono::seconds(20);

// Tools by full path: some tests start it with an empty PATH.
constexpr const char* fake_java_script = R"(#!/bin/sh
record="start $(/usr/bin/date +%s%N)
session $(/usr/bin/sed 's/.*) //' /proc/$$/stat | /usr/bin/cut -d' ' -f4)
created $(/usr/bin/sed 's/.*) //' /proc/$$/stat | /usr/bin/cut -d' ' -f20)
cwd $(pwd -P)
marker ${VELMOR_TEST_MARKER-}"
for argument in "$@"; do
  record="$record
arg $argument"
done
# One write per start, so that starts never interleave in the file.
printf '%s\nend\n' "$record" >> 'RECORD_FILE'
)";

// Reads the records the fake script writes. Each line is a key, a blank and a value, and a record
// is only taken once its "end" line has been read, so an unfinished record is never returned. A
// missing file yields an empty list, which lets polling begin before any start has happened.
std::vector<RecordedStart> parse_starts(const std::filesystem::path& record_file) {
    std::vector<RecordedStart> starts;
    std::ifstream input(record_file);
    RecordedStart current;
    for (std::string line; std::getline(input, line);) {
        auto space = line.find(' ');
        std::string key = line.substr(0, space);
        // A line with no blank, such as "end", gets an empty value.
        std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "start") current.started_at_ns = std::stoll(value);
        if (key == "session") current.session = std::stol(value);
        // The stat field counts clock ticks since boot; for example, 250 ticks at 100 ticks per
        // second become 2500 ms.
        if (key == "created") current.created_at_ms = std::stoll(value) * 1000 / ::sysconf(_SC_CLK_TCK);
        if (key == "cwd") current.working_folder = value;
        if (key == "marker") current.marker = value;
        if (key == "arg") current.arguments.push_back(value);
        // exchange hands over the finished record and resets current for the next one.
        if (key == "end") starts.push_back(std::exchange(current, {}));
    }
    // The sort is stable, so records with equal start times keep their order in the file.
    std::stable_sort(starts.begin(), starts.end(),
                     [](const auto& a, const auto& b) { return a.started_at_ns < b.started_at_ns; });
    return starts;
}

}  // namespace

void write_fake_java(const std::filesystem::path& program, const std::filesystem::path& record_file) {
    std::string script = fake_java_script;
    // Only the first placeholder is replaced; in the script it sits inside single quotes.
    script.replace(script.find("RECORD_FILE"), std::string("RECORD_FILE").size(), record_file.string());
    std::filesystem::create_directories(program.parent_path());
    // The temporary stream closes at the end of this statement, so the script is complete before
    // its permissions are set.
    std::ofstream(program) << script;
    // This replaces the whole mode: the owner may read, write and run, while group and others may
    // only run.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                              std::filesystem::perms::others_exec);
}

// Rereads the whole file every 20 ms until at least count records appear or the limit passes. It
// returns whatever it found either way; the EXPECT fails on too few records and also on too many.
std::vector<RecordedStart> wait_for_starts(const std::filesystem::path& record_file, std::size_t count) {
    auto give_up = std::chrono::steady_clock::now() + start_wait_limit;
    auto starts = parse_starts(record_file);
    while (starts.size() < count && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        starts = parse_starts(record_file);
    }
    EXPECT_EQ(starts.size(), count) << "starts recorded in " << record_file;
    return starts;
}

std::vector<std::string> children_of_this_process() {
    std::vector<std::string> children;
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        // Entries that are not processes have no stat file, so getline fails and they are skipped.
        if (!std::getline(stat_file, stat)) continue;  // not a process, or gone meanwhile
        // The command name may hold blanks and parentheses; the fields after its last ')' do not.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string state, parent_pid;
        fields >> state >> parent_pid;
        // For example, "4321 Z" for a child that exited but was never waited for.
        if (parent_pid == parent) children.push_back(entry.path().filename().string() + " " + state);
    }
    return children;
}

void create_file(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    // Writes one byte, so a created file is never empty.
    std::ofstream(path) << "x";
}

// name_ keeps the caller's pointer rather than a copy, so that string must outlive this object.
ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // When the variable was unset, saved_ stays empty and the destructor removes the variable
    // rather than setting it to an empty value.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (saved_) {
        ::setenv(name_, saved_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

TemporaryFolderTest::TemporaryFolderTest() {
    std::random_device random;
    // The random number keeps parallel runs apart, and the blank in the name exercises quoting of
    // paths.
    folder = std::filesystem::temp_directory_path() / ("velmor launch " + std::to_string(random()));
    std::filesystem::create_directories(folder);
    // canonical resolves any links in the temporary path, so paths compare equal to the working
    // folder the fake records with pwd -P.
    folder = std::filesystem::canonical(folder);
}

TemporaryFolderTest::~TemporaryFolderTest() {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of a destructor.
    std::filesystem::remove_all(folder, ignored);
}

LauncherFolderTest::LauncherFolderTest() {
    create_file(folder / "client.jar");
    // The fake sits at jre/bin/java, the first bundled layout, so discovery in this folder picks
    // it.
    write_fake_java(java(), records());
}

}  // namespace velmor::testing
