// The local game site for the tests under wine: the native build's program,
// started through /bin/sh (wine starts native programs too), with its paths
// given in the host's own form.
#include "update/game_site.hpp"
#include "update/windows/host_shell.hpp"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <winsock2.h>
#include <windows.h>
#include <bcrypt.h>

#include "foundation/hex.hpp"
#include "platform/windows/wide_text.hpp"

namespace velmor::testing {

using platform::windows::utf8_path;

// Paths that already start with a slash are taken to be host paths and returned unchanged. Other
// paths are made absolute and converted by wine's exported wine_get_unix_file_name, which is
// looked up at run time in kernel32. Outside wine that lookup gives null and the call throws, and
// it also throws for a path wine cannot map.
std::string host_path(const std::filesystem::path& path) {
    if (path.native().starts_with(L"/")) return utf8_path(path);  // a host path already
    using Convert = char* (*)(const wchar_t*);
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) throw std::runtime_error("the local game site runs under wine only");
    char* converted = convert(std::filesystem::absolute(path).c_str());
    if (converted == nullptr) throw std::runtime_error("no host path for " + utf8_path(path));
    std::string text = converted;
    ::HeapFree(::GetProcessHeap(), 0, converted);
    return text;
}

// Every character stays as it is except a single quote, which becomes '\'' (close the quote, add
// an escaped quote, reopen), so it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void start_host_shell(const std::string& command) {
    // The command goes inside the double quotes of a sh -c line, which is why a command passed
    // here must hold no double quote.
    std::wstring line = L"sh -c \"" + platform::windows::widen(command) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Z:\bin\sh is /bin/sh reached through wine's Z: drive, which maps the host's root. Both
    // handles are closed at once, so nothing waits for the command.
    if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &started)) {
        throw std::runtime_error("could not start /bin/sh");
    }
    ::CloseHandle(started.hProcess);
    ::CloseHandle(started.hThread);
}

// Returns only lines that end in a newline. A trailing piece without one is dropped, so text a
// writer is still producing is never read as a whole line.
static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

unsigned long run_host_shell(const std::string& command) {
    // Wine's handle of a native program may be signalled before the program
    // ends: the command writes its status into a file when done instead.
    TemporaryFolder folder("shell");
    auto status_file = folder / "status";
    // The status goes to status.part and is then renamed to status, so the polling below sees
    // either no file or the whole number.
    start_host_shell("( " + command + " ); echo $? > " + shell_quoted(host_path(folder / "status.part")) + " && mv " +
                     shell_quoted(host_path(folder / "status.part")) + " " + shell_quoted(host_path(status_file)));
    // 6000 tries at 20 ms each give the 120 s named in the error.
    for (int attempt = 0; attempt < 6000; ++attempt) {
        auto status = read_bytes(status_file);
        // read_bytes gives the text <missing> for an absent file. stoul parses the digits and
        // stops at echo's trailing newline.
        if (status != "<missing>") return std::stoul(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("a native command did not end within 120 s: " + command);
}

std::string sha256_hex(std::string_view bytes) {
    BCRYPT_ALG_HANDLE provider = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32] = {};
    ::BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    ::BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0);
    ::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), static_cast<ULONG>(bytes.size()),
                     0);
    ::BCryptFinishHash(hash, digest, sizeof digest, 0);
    ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(provider, 0);
    return to_hex(std::as_bytes(std::span(digest)));
}

GameSite::GameSite(const std::filesystem::path& content, std::vector<std::string> extra_arguments)
    : certificate_(folder_ / "certificate.pem") {
    auto origins = folder_ / "origins.txt";
    auto pid_file = folder_ / "site.pid";
    // The shell writes its own pid and then exec replaces it with the site, so the recorded pid is
    // the site's. Port 0 on both listeners lets the site pick free ports. Its stdout, which
    // carries the origins, goes to origins.txt and its stderr to site.log.
    std::string command = "echo $$ > " + shell_quoted(host_path(pid_file)) + "; exec " +
                          shell_quoted(VELMOR_GAME_SITE_EXECUTABLE) + " --http-port 0 --https-port 0 --content " +
                          shell_quoted(host_path(content)) + " --certificate-out " +
                          shell_quoted(host_path(certificate_));
    for (const auto& argument : extra_arguments) command += " " + shell_quoted(argument);
    command += " > " + shell_quoted(host_path(origins)) + " 2> " + shell_quoted(host_path(folder_ / "site.log"));
    start_host_shell(command);

    // The site prints its two origins once it listens.
    for (int attempt = 0; attempt < 500; ++attempt) {
        // Polled every 20 ms, up to 500 times (about 10 s). The first whole line is the http
        // origin and the second the https one.
        auto lines = lines_of(read_bytes(origins));
        if (lines.size() >= 2) {
            origin_ = lines[0];
            https_origin_ = lines[1];
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto pid_text = read_bytes(pid_file);
    if (pid_text != "<missing>") pid_ = std::stoll(pid_text);
    // An empty https origin means two whole lines never arrived in time, so the site's log becomes
    // the error text.
    if (https_origin_.empty())
        throw std::runtime_error("the game site did not start: " + read_bytes(folder_ / "site.log"));
}

GameSite::~GameSite() {
    if (pid_ <= 0) return;
    // kill -0 only tests that the process still exists, so the loop polls every 0.05 s until the
    // site is gone, within run_host_shell's 120 s wait.
    std::string pid = std::to_string(pid_);
    // Ends the site and waits until it is gone, so that its folder can go too.
    try {
        (void)run_host_shell("kill " + pid + "; while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done");
    } catch (const std::exception&) {
        // A site that outlives its test only takes up a port.
    }
}

// Binds a loopback TCP socket to port 0 so the system picks a free port, reads that port back with
// getsockname, then closes the socket so nothing listens on it. ntohs turns the port from network
// to host order.
std::string closed_origin() {
    // A port that was free a moment ago and that nobody listens on now.
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace velmor::testing
