// Opens one address the way the launcher does and prints "opened" or the error
// text. Tests run it as a fresh process because GIO reads the desktop's handler
// settings once per process.

#include <cstdio>

#include "services/link_opener.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    auto opened = velmor::services::open_url(argv[1]);
    std::fputs(opened ? "opened" : opened.error().c_str(), stdout);
    return opened ? 0 : 1;
}
