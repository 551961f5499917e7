#pragma once
// A binary output kept off a terminal: bytes that are no text, written to a
// terminal, are of no use and may leave it in a strange state, so "-" as OUT
// is refused there unless -f/--force says so (as gzip does). Text (a VCD, a
// CSV, a log) goes to a terminal as to anything else.
#include <string>

#include "tools/args.h"

namespace tools {

// The row of each command that may write a binary OUT to standard output.
inline constexpr OptionSpec FORCE_OPTION = {
    "--force", nullptr, "write a binary OUT to standard output though it is a terminal",
    nullptr,   false,   "-f"};

// False with one line when `path` is "-", standard output is a terminal and
// `args` has no --force: `what` ("a PNG") names what would have gone there.
// Checked before anything is read or written; the caller exits 1.
bool binary_output_allowed(const Args& args, const std::string& path, const char* what,
                           std::string& error);

}  // namespace tools
