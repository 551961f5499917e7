#pragma once
// The protocols' own options as kvtool's flags (--baud, --bits, --page, ...):
// decode::ProtocolOptions from the command line, with the same words and
// ranges the analyser's dialog and its kalvero.opt take.
#include <string>

#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "tools/args.h"

namespace tools {

// Each protocol option given in `args` into `options`. False with a usage
// error for a bad value ("--bits: 5 to 9 data bits") or for an option of
// other protocols ("--baud is an option of uart, not spi").
bool protocol_flags(const Args& args, const decode::Protocol& protocol,
                    decode::ProtocolOptions& options, std::string& error);

}  // namespace tools
