// kvtool: decode, convert, render and inspect captures from the command line.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "tools/commands.h"

int main(int argc, char** argv) {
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
