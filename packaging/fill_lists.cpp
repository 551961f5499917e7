// Fills the lists of the man pages, the package's description and the
// metainfo from the tables the programs use, at build time, so that none can
// name fewer protocols or scenes than the programs have:
//   fill_lists [--text] IN OUT
// copies IN (a man page, with its version and date filled in) to OUT with
//   <<decoder names>>     "I2C, 24C02, ...": the " Протокол " menu's names
//   <<kvtool protocols>>  "i2c|24c02|...": kvtool's -p names
//   <<memory protocols>>  the same of the protocols whose part kvtool image dumps
//   <<protocol lines>>    "i2c and 24c02 A = SCL, B = SDA; ...": what A-D carry
//   <<decode options>>    the synopsis of the protocols' options ("[--baud N|auto] ...")
//   <<image options>>     the same of the memories' options
//   <<record options>>    the same but those record has of its own (--invert)
// in the text, and a line that is only
//   <<decoders>>          a tagged paragraph for each protocol
//   <<protocol options>>  a tagged paragraph for each protocol option, as kvtool's help has it
//   <<scenes>>            a tagged paragraph for each simulated probe
// replaced. A "<<" left over is a fault of IN: nothing is written. With
// --text IN is plain text (the package's description): nothing is escaped
// for roff, and the text is reflowed within 79 columns, as a Debian
// description's lines must be.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decode/protocol_options.h"
#include "decode/protocol_table.h"
#include "platform/sim/scene.h"
#include "platform/text.h"

namespace {

bool plain_text = false;

// The text as roff reads it literally: a backslash escaped, and a control
// character at the start of a line made plain.
std::string roff(const std::string& text) {
    if (plain_text) return text;
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// A menu's name, kept in code page 866 as the screen shows it ("ИК-пульт"):
// in UTF-8 for plain text, and for roff, whose pages are ASCII, each letter
// beyond ASCII as its \[uXXXX].
std::string menu_name_text(const char* cp866) {
    if (plain_text) return platform::cp866_to_utf8(cp866);
    std::string out;
    for (const char* c = cp866; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x80) {
            out += roff(std::string(1, *c));
            continue;
        }
        char code[16];
        std::snprintf(code, sizeof code, "\\[u%04X]",
                      static_cast<unsigned>(platform::CP866_TO_UNICODE[byte]));
        out += code;
    }
    return out;
}

std::string joined(bool memories_only, bool menu_names, const char* between) {
    std::string out;
    for (const decode::Protocol& p : decode::protocols()) {
        if (memories_only && !p.memory_map) continue;
        if (!out.empty()) out += between;
        out += menu_names ? menu_name_text(p.menu_name) : roff(p.short_name);
    }
    return out;
}

// Protocols with the same lines named together, in the table's order:
// "i2c and 24c02 A = SCL, B = SDA; 93c46 A = CS, ...".
std::string protocol_lines() {
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const decode::Protocol& p : decode::protocols()) {
        const std::string lines = decode::protocol_lines_text(p);
        bool found = false;
        for (auto& [text, names] : groups)
            if (text == lines) {
                names.push_back(p.short_name);
                found = true;
            }
        if (!found) groups.push_back({lines, {p.short_name}});
    }
    std::string out;
    for (const auto& [lines, names] : groups) {
        if (!out.empty()) out += "; ";
        for (size_t i = 0; i < names.size(); ++i)
            out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        out += " " + lines;
    }
    return roff(out);
}

std::string decoders() {
    std::string out;
    for (const decode::Protocol& p : decode::protocols()) {
        out += ".TP\n.B " + menu_name_text(p.menu_name) + "\n";
        out += roff(decode::protocol_lines_text(p)) + " (kvtool decode \\-p " + roff(p.short_name) +
               (p.memory_map ? ", and kvtool image" : "") + ")\n";
    }
    return out;
}

// "\fB\-\-baud\fR \fIN\fR|auto": an option with its value as kvtool's help
// names it, a name of capitals (N, BYTES) in italics.
std::string option_item(std::string_view name) {
    const auto dashes = [](std::string_view text) {
        std::string out;
        for (char c : text) out += c == '-' ? "\\-" : c == '\\' ? "\\e" : std::string(1, c);
        return out;
    };
    std::string item = "\\fB\\-\\-" + dashes(name) + "\\fR";
    const std::string value = decode::option_value_name(name);
    for (size_t from = 0; from < value.size();) {
        size_t to = value.find('|', from);
        if (to == std::string::npos) to = value.size();
        const std::string part = value.substr(from, to - from);
        bool capitals = !part.empty();
        for (char c : part) capitals = capitals && c >= 'A' && c <= 'Z';
        item += from == 0 ? " " : "|";
        item += capitals ? "\\fI" + part + "\\fR" : dashes(part);
        from = to + 1;
    }
    return item;
}

// `but`: an option left out (record's own --invert stands for uart's).
std::string option_synopsis(bool memories_only, std::string_view but = {}) {
    std::string out;
    for (std::string_view name : decode::protocol_option_names(memories_only))
        if (name != but) out += (out.empty() ? "[" : " [") + option_item(name) + "]";
    return out;
}

std::string protocol_options() {
    std::string out;
    for (std::string_view name : decode::protocol_option_names())
        out += ".TP\n" + option_item(name) + "\n" + roff(decode::option_help(name)) + "\n";
    return out;
}

std::string scenes() {
    std::string out;
    for (const platform::SimSceneEntry& scene : platform::sim_scene_entries())
        // The name on a line of its own, however short (sim:ir is narrower
        // than the indent, where .TP would begin the text beside it).
        out += ".TP\n.B sim:" + roff(scene.name) + "\n.br\n" + roff(scene.what) + "\n";
    return out;
}

// The words of `text`, each line at most `width` columns.
std::string reflowed(const std::string& text, size_t width) {
    std::string out, line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

void replace_all(std::string& text, const std::string& token, const std::string& value) {
    for (size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += value.size())
        text.replace(at, token.size(), value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--text") {
        plain_text = true;
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::cerr << "usage: fill_lists [--text] IN OUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "fill_lists: cannot read " << argv[1] << "\n";
        return 1;
    }
    decode::use_protocols();
    std::string page;
    for (std::string line; std::getline(in, line);) {
        if (line == "<<decoders>>")
            page += decoders();
        else if (line == "<<protocol options>>")
            page += protocol_options();
        else if (line == "<<scenes>>")
            page += scenes();
        else
            page += line + "\n";
    }
    replace_all(page, "<<decoder names>>", joined(false, true, ", "));
    replace_all(page, "<<kvtool protocols>>", joined(false, false, "|"));
    replace_all(page, "<<memory protocols>>", joined(true, false, "|"));
    replace_all(page, "<<protocol lines>>", protocol_lines());
    replace_all(page, "<<decode options>>", option_synopsis(false));
    replace_all(page, "<<image options>>", option_synopsis(true));
    replace_all(page, "<<record options>>", option_synopsis(false, "invert"));
    if (const size_t left = page.find("<<"); left != std::string::npos) {
        std::cerr << "fill_lists: " << argv[1]
                  << ": no such list: " << page.substr(left, page.find('\n', left) - left) << "\n";
        return 1;
    }
    if (plain_text) page = reflowed(page, 79);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << page;
    out.close();
    if (!out) {
        std::cerr << "fill_lists: cannot write " << argv[2] << "\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
