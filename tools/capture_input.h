#pragma once
// What the commands that read a capture share: its format from --from or the
// file, the read options from --rate and --channels/--wires, and the reader's
// warnings on standard error, and an output kept apart from its input.
#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "tools/args.h"

namespace tools {

// The names --from and --to take ("raw", "vcd", ...).
std::vector<std::string> format_names();

// A format by the name given to `option`; false with a usage error naming
// the formats.
bool format_option(const Args& args, const char* option, core::CaptureFormat& format,
                   std::string& error);

// The input's format: --from, else the content of a file, else its extension.
// Standard input taken as raw although it reads as text is said on standard
// error (one line; --from raw takes it without a word).
bool input_format(const Args& args, const std::string& path, core::CaptureFormat& format,
                  std::string& error);

// --rate into `rate_hz` (left as it is without one); false with a usage error.
bool rate_option(const Args& args, uint64_t& rate_hz, std::string& error);

// --rate and --channels (or --wires) into `options`; false with a usage error.
bool read_options(const Args& args, core::ReadOptions& options, std::string& error);

void print_warnings(const core::CaptureInfo& info);

// False with one line when the output `out` is the input `in` itself (by any
// name or link): writing it would replace what it is made from. Checked
// before anything is written.
bool output_is_not_input(const std::string& in, const std::string& out, std::string& error);

}  // namespace tools
