#pragma once
// kvtool's commands. Each takes the whole command line and the index of its
// first argument, and returns the exit code: 0 done, 1 a bad file or device
// (one line on standard error naming it and the reason), 2 bad usage.
namespace tools {

int decode_main(int argc, char** argv, int first);
int convert_main(int argc, char** argv, int first);
int render_main(int argc, char** argv, int first);
int info_main(int argc, char** argv, int first);

// The whole program: `kvtool COMMAND [OPTIONS] ARGS`.
int kvtool_main(int argc, char** argv);

}  // namespace tools
