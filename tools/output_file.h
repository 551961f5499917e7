#pragma once
// An output of kvtool: standard output for "-", else a file by the one rule
// of every file the programs write (core/file_replace.h): a device or a named
// pipe written where it is, a regular file replaced only by a whole new one,
// nothing left behind by a command that fails or is killed.
#include "core/file_replace.h"

namespace tools {

using OutputFile = core::OutputFile;

}  // namespace tools
