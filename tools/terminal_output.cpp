/*
 * Decides whether binary bytes may go to standard output, touching `error` only on refusal.
 */
#include "tools/terminal_output.h"

#include <unistd.h>

namespace tools {

bool binary_output_allowed(const Args& args, const std::string& path, const char* what,
                           std::string& error) {
    // isatty also returns 0 when its query fails, so a closed descriptor passes here.
    if (path != "-" || args.has(FORCE_OPTION.name) || ::isatty(STDOUT_FILENO) == 0) return true;
    error = std::string("standard output is a terminal: ") + what +
            " is not written to it (-f or --force writes it)";
    return false;
}

}  // namespace tools
