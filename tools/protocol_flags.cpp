/*
 * Walks decode's table of option keys rather than the command line, so the first bad flag in table
 * order is reported, and `options` may by then hold values from earlier keys.
 */
#include "tools/protocol_flags.h"

namespace tools {

bool protocol_flags(const Args& args, const decode::Protocol& protocol,
                    decode::ProtocolOptions& options, std::string& error) {
    for (const decode::ProtocolOptionKey& key : decode::protocol_option_keys()) {
        const std::string flag = std::string("--") + key.name;
        if (!args.has(flag)) continue;
        if (!decode::option_belongs(key, protocol.number)) {
            error = flag + " is an option of " + names_or(decode::option_protocol_names(key)) +
                    ", not " + protocol.short_name;
            return false;
        }
        std::string why;
        // A key with `flag` set passes empty text: its presence is the whole setting.
        if (!decode::set_protocol_option(options, protocol.number, key.name,
                                         key.flag ? "" : args.get(flag), why)) {
            error = flag + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace tools
