#pragma once
// kvtool's commands. Each takes the whole command line and the index of its
// first argument, and returns the exit code: 0 done, 1 a bad file or device
// (one line on standard error naming it and the reason), 2 bad usage.
#include <span>

#include "tools/args.h"

namespace tools {

struct Command {
    const char* name;  // "decode"
    int (*entry)(int argc, char** argv, int first);
    const char* summary;  // the line of `kvtool --help`
    const Usage* usage;   // its options and `kvtool CMD --help`
};

extern const Usage DECODE_USAGE;
extern const Usage CONVERT_USAGE;
extern const Usage RENDER_USAGE;
extern const Usage INFO_USAGE;
extern const Usage IMAGE_USAGE;
extern const Usage RECORD_USAGE;
extern const Usage PORTS_USAGE;
extern const Usage SEARCH_USAGE;
// `kvtool help match`: the words of a match expression (decode/match.h).
extern const char* const MATCH_HELP;

int decode_main(int argc, char** argv, int first);
int convert_main(int argc, char** argv, int first);
int render_main(int argc, char** argv, int first);
int info_main(int argc, char** argv, int first);
int image_main(int argc, char** argv, int first);
int record_main(int argc, char** argv, int first);
int ports_main(int argc, char** argv, int first);
int search_main(int argc, char** argv, int first);

// The commands in the order `kvtool --help` lists them: the dispatch and
// the help list both come from this table.
std::span<const Command> commands();

// The whole program: `kvtool COMMAND [OPTIONS] ARGS`.
int kvtool_main(int argc, char** argv);

}  // namespace tools
