#pragma once
// The protocols' own options as kvtool's flags (--baud, --bits, --page, ...),
// from the decoders' tables in use: their rows in a command's option table
// (its synopsis and help: "--bits N  uart: data bits, 5-9 (8); spi: ..."),
// and decode::ProtocolOptions from the command line, with the same words and
// ranges the analyser's dialog and its kalvero.opt take.
#include <span>
#include <string>

#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "tools/args.h"

namespace tools {

// The flags of every protocol's options, and of those of the protocols that
// keep a memory map (image's), each once in the order of
// decode::protocol_option_names, for an OptionSpec's `table`. The rows stay
// as they are while the table in use does.
std::span<const OptionSpec> protocol_option_specs();
std::span<const OptionSpec> memory_protocol_option_specs();

// Each protocol option given in `args` into `options`. False with a usage
// error for a bad value ("--bits: 5 to 9 data bits") or for an option of
// other protocols ("--baud is an option of uart, not spi"). The flags in
// `own` are the command's own (record's --invert), no protocol's.
bool protocol_flags(const Args& args, const decode::Protocol& protocol,
                    decode::ProtocolOptions& options, std::string& error,
                    std::span<const std::string_view> own = {});

}  // namespace tools
