// kvtool: decode, convert, render and inspect captures from the command line.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "platform/privileges.h"
#include "tools/commands.h"

int main(int argc, char** argv) {
    // Started set-uid or set-gid: back to the real user before any command
    // reads a file or a variable (a port opened under sudo needs root, never a
    // borrowed identity).
    if (std::string error; !platform::drop_borrowed_privileges(error)) {
        std::fprintf(stderr, "kvtool: %s\n", error.c_str());
        return 1;
    }
    // Past a file-size limit a write fails (EFBIG) and is reported; no signal ends us.
    std::signal(SIGXFSZ, SIG_IGN);
    // Whatever fails on the way is one line and exit 1; caught here, the
    // unwinding removes any half-written output.
    try {
        return tools::kvtool_main(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("kvtool: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvtool: %s\n", e.what());
    } catch (...) {
        std::fputs("kvtool: an unexpected failure\n", stderr);
    }
    return 1;
}
