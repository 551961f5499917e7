#include "tools/protocol_flags.h"

#include "decode/decoder_table.h"

namespace tools {

bool protocol_flags(const Args& args, const decode::Protocol& protocol,
                    decode::ProtocolOptions& options, std::string& error) {
    for (std::string_view name : decode::protocol_option_names()) {
        const std::string flag = "--" + std::string(name);
        if (!args.has(flag)) continue;
        const decode::DecoderOption* option = decode::protocol_option(protocol, name);
        if (option == nullptr) {
            std::vector<std::string> owners;
            for (const decode::Protocol* p : decode::protocols_with_option(name))
                owners.push_back(p->short_name);
            error = flag + " is an option of " + names_or(owners) + ", not " + protocol.short_name;
            return false;
        }
        std::string why;
        if (!decode::set_protocol_option(
                options, protocol.number, name,
                option->type == decode::OptionType::flag ? "" : args.get(flag), why)) {
            error = flag + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace tools
