// kvtool: decode, convert, render and inspect captures from the command line.
#include <csignal>

#include "tools/commands.h"

int main(int argc, char** argv) {
    // Past a file-size limit a write fails (EFBIG) and is reported; no signal ends us.
    std::signal(SIGXFSZ, SIG_IGN);
    return tools::kvtool_main(argc, argv);
}
