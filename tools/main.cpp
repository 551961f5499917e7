// kvtool: decode, convert, render and inspect captures from the command line.
#include "tools/commands.h"

int main(int argc, char** argv) {
    return tools::kvtool_main(argc, argv);
}
