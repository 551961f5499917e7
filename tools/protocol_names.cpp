/*
 * Builds name lists and aligned help text from the protocol table, reading it anew on each call,
 * so nothing here goes stale when the table changes. Two helpers do the work, and the public
 * functions pick all protocols or just those with a memory map.
 */
#include "tools/protocol_names.h"

#include <algorithm>
#include <cstring>

namespace tools {

namespace {

std::vector<std::string> names(bool memories_only) {
    std::vector<std::string> out;
    for (const decode::Protocol& p : decode::protocols())
        if (!memories_only || p.memory_map) out.push_back(p.short_name);
    return out;
}

std::string lines(bool memories_only) {
    // Measured over all protocols even for the memories' list, so both texts have the same
    // columns.
    size_t width = 0;
    for (const decode::Protocol& p : decode::protocols())
        width = std::max(width, std::strlen(p.short_name));
    std::string out = "Lines A-D and options:\n";
    for (const decode::Protocol& p : decode::protocols()) {
        if (memories_only && !p.memory_map) continue;
        std::string name = p.short_name;
        name.resize(width + 2, ' ');
        std::string line = "  " + name + decode::protocol_lines_text(p);
        // Its own options after its lines, or under them where they do not fit.
        std::string flags;
        for (std::string_view option : decode::protocol_option_names())
            if (decode::protocol_option(p, option) != nullptr) flags += " --" + std::string(option);
        if (!flags.empty()) {
            // The 1 is the semicolon; flags brings its own leading space. A 40-character line with
            // 38 of flags makes 79 and stays whole, with 39 it makes 80 and is split.
            if (line.size() + 1 + flags.size() >= 80)
                line += "\n" + std::string(width + 3, ' ') + "options" + flags;
            else
                line += ";" + flags;
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::vector<std::string> protocol_names() {
    return names(false);
}

std::vector<std::string> memory_protocol_names() {
    return names(true);
}

std::string protocol_lines() {
    return lines(false);
}

std::string memory_protocol_lines() {
    return lines(true);
}

}  // namespace tools
