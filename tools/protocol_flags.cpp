/*
 * Gives each decoder option name a "--" in front and uses it in two ways: as rows for a command's
 * option table, and as flags looked up in parsed arguments. The rows are built on demand into two
 * static caches, one per list, and serve until the protocol table's change count moves. Reading
 * the arguments uses no cache and asks the decode tables each time.
 */
#include "tools/protocol_flags.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "decode/decoder_table.h"

namespace tools {

namespace {

// The rows with the texts they point into.
struct Specs {
    std::deque<std::string> texts;  // a deque: its strings stay where they are as it grows
    std::vector<OptionSpec> rows;
    bool made = false;
    uint64_t table_changes = 0;  // decode::protocol_table_changes() when they were made
};

std::span<const OptionSpec> specs(bool memories_only) {
    static Specs all, memories;
    Specs& made = memories_only ? memories : all;
    // A span handed out earlier dangles once a changed table makes a later call rebuild this list,
    // so callers should ask again rather than store it.
    if (made.made && made.table_changes == decode::protocol_table_changes()) return made.rows;
    Specs fresh;
    fresh.made = true;
    fresh.table_changes = decode::protocol_table_changes();
    for (std::string_view name : decode::protocol_option_names(memories_only)) {
        OptionSpec row;
        row.name = fresh.texts.emplace_back("--" + std::string(name)).c_str();
        const std::string value = decode::option_value_name(name);
        row.value = value.empty() ? nullptr : fresh.texts.emplace_back(value).c_str();
        row.help = fresh.texts.emplace_back(decode::option_help(name, memories_only)).c_str();
        fresh.rows.push_back(row);
    }
    // Moving the deque hands over its blocks, so the c_str() pointers in the rows still point at
    // live strings.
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
                    decode::ProtocolOptions& options, std::string& error,
                    std::span<const std::string_view> own) {
    for (std::string_view name : decode::protocol_option_names()) {
        const std::string flag = "--" + std::string(name);
        if (!args.has(flag)) continue;
        // Tested before the protocol is asked, so a flag in `own` gives neither a value nor an
        // error here.
        if (std::find(own.begin(), own.end(), flag) != own.end()) continue;
        const decode::DecoderOption* option = decode::protocol_option(protocol, name);
        if (option == nullptr) {
            std::vector<std::string> owners;
            for (const decode::Protocol* p : decode::protocols_with_option(name))
                owners.push_back(p->short_name);
            error = flag + " is an option of " + names_or(owners) + ", not " + protocol.short_name;
            return false;
        }
        std::string why;
        // A flag-type option is passed as an empty text, its presence being the value; the others
        // pass their argument on for checking.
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
