#include "tools/protocol_flags.h"

#include <deque>
#include <vector>

#include "decode/decoder_table.h"

namespace tools {

namespace {

// The rows with the texts they point into.
struct Specs {
    std::deque<std::string> texts;  // a deque: its strings stay where they are as it grows
    std::vector<OptionSpec> rows;
    std::vector<std::string> key;  // what they were made from, to tell whether they still hold
};

std::vector<std::string> specs_key(bool memories_only) {
    std::vector<std::string> key;
    for (std::string_view name : decode::protocol_option_names(memories_only)) {
        key.emplace_back(name);
        key.push_back(decode::option_value_name(name));
        key.push_back(decode::option_help(name, memories_only));
    }
    return key;
}

std::span<const OptionSpec> specs(bool memories_only) {
    static Specs all, memories;
    Specs& made = memories_only ? memories : all;
    std::vector<std::string> key = specs_key(memories_only);
    if (key == made.key && !key.empty()) return made.rows;
    Specs fresh;
    fresh.key = std::move(key);
    // The key holds each option's name, value name and help in turn.
    for (size_t i = 0; i + 2 < fresh.key.size(); i += 3) {
        OptionSpec row;
        row.name = fresh.texts.emplace_back("--" + fresh.key[i]).c_str();
        const std::string& value = fresh.key[i + 1];
        row.value = value.empty() ? nullptr : fresh.texts.emplace_back(value).c_str();
        row.help = fresh.texts.emplace_back(fresh.key[i + 2]).c_str();
        fresh.rows.push_back(row);
    }
    made = std::move(fresh);
    return made.rows;
}

}  // namespace

std::span<const OptionSpec> protocol_option_specs() {
    return specs(false);
}

std::span<const OptionSpec> memory_protocol_option_specs() {
    return specs(true);
}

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
