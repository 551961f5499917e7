/*
 * Turns one table of option descriptions into both the help text and the parser of a kvtool
 * command, so that what is documented and what is accepted come from the same rows. The usage text
 * is built line by line: a line grows until the next piece would pass the width, then goes to the
 * output. parse_args walks the arguments once, stops at the first error and returns it in the
 * result without printing. It looks at neither `required` nor `choices`, which shape only the
 * synopsis here. The error helpers write to stderr and return the exit code for the caller to pass
 * on.
 */
#include "tools/args.h"

#include <cstdio>
#include <cstring>

#include "platform/printable_text.h"

namespace tools {

namespace {

constexpr size_t WIDTH = 80;
constexpr size_t HELP_COLUMN = 24;  // where an option's help begins

// Columns on a terminal: a UTF-8 sequence is one character.
size_t columns(const std::string& text) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx, so only the first byte of a sequence counts: C3
    // A9 is two bytes and one column.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// `words` after `line`, broken before WIDTH; each new line starts with `indent`.
void flow(std::string& out, std::string& line, const std::string& words, size_t indent) {
    // The last line stays in `line` unwritten, so the caller must append it with its newline.
    size_t from = 0;
    while (from < words.size()) {
        size_t to = words.find(' ', from);
        if (to == std::string::npos) to = words.size();
        const std::string word = words.substr(from, to - from);
        from = to + 1;
        // Several spaces in a row give empty words, which are dropped, so runs of spaces shrink to
        // one.
        if (word.empty()) continue;
        // A line holding nothing but its indent takes the word whatever its length; otherwise an
        // overlong word would leave an empty line before it.
        const bool fresh = columns(line) <= indent;
        if (!fresh && columns(line) + 1 + columns(word) > WIDTH) {
            out += line + "\n";
            line = std::string(indent, ' ');
        }
        if (columns(line) > indent) line += ' ';
        line += word;
    }
}

std::string synopsis_item(const OptionSpec& option) {
    std::string item = option.alias != nullptr ? std::string(option.alias) + "|" : "";
    item += option.name;
    if (option.value != nullptr) {
        item += ' ';
        // `choices` counts only when `value` is set; its names then replace the placeholder, as in
        // "[-x|--name a|b]".
        if (option.choices != nullptr) {
            const std::vector<std::string> names = option.choices();
            for (size_t i = 0; i < names.size(); ++i) item += (i == 0 ? "" : "|") + names[i];
        } else {
            item += option.value;
        }
    }
    return option.required ? item : "[" + item + "]";
}

std::string joined(const std::vector<std::string>& names, const char* between, const char* last) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // `last` stands before the final item even when there are just two: with ", " and " or "
        // the results are "a", "a or b" and "a, b or c".
        if (i > 0) text += i + 1 == names.size() ? last : between;
        text += names[i];
    }
    return text;
}

}  // namespace

// Stops on a row that is itself an option (no table) or on the first entry of a table that has
// any; rows whose table comes back empty are skipped, so the iterator never rests on a row without
// an option.
void OptionList::Iterator::settle() {
    for (; row_ != end_ && row_->table != nullptr; ++row_) {
        inner_ = row_->table();
        at_ = 0;
        if (!inner_.empty()) return;
    }
    at_ = 0;
}

OptionList::Iterator& OptionList::Iterator::operator++() {
    // A row without a table leaves at_ alone and moves straight to the next row.
    if (row_->table != nullptr && ++at_ < inner_.size()) return *this;
    ++row_;
    settle();
    return *this;
}

std::string usage_text(const Usage& usage) {
    std::string out;
    const std::string head = std::string("usage: kvtool ") + usage.command + " ";
    // The synopsis: each option whole on a line, the lines under the first;
    // one longer than a line (-p with every protocol's name) goes on after a
    // '|' of its words.
    std::string line = head;
    for (const OptionSpec& option : usage.options) {
        std::string item = synopsis_item(option);
        if (columns(line) > columns(head) && columns(line) + 1 + columns(item) > WIDTH) {
            out += line + "\n";
            line = std::string(columns(head), ' ');
        }
        if (columns(line) > columns(head)) line += ' ';
        while (columns(line) + columns(item) > WIDTH) {
            // The '|' stays at the end of the full line. With 23 columns taken, the search starts
            // at index 56, so at most 57 characters are cut off and the line ends at exactly 80.
            size_t cut = item.rfind('|', WIDTH - columns(line) - 1);
            // With no '|' to break at, the rest of the item runs past the width.
            if (cut == std::string::npos || cut == 0) break;
            out += line + item.substr(0, cut + 1) + "\n";
            line = std::string(columns(head), ' ');
            item = item.substr(cut + 1);
        }
        line += item;
    }
    // Operands may be empty but not null, unlike `alias`, `value` and `more`, where null means
    // absent.
    if (*usage.operands != '\0') {
        const std::string operands = usage.operands;
        if (columns(line) > columns(head) && columns(line) + 1 + columns(operands) > WIDTH) {
            out += line + "\n";
            line = std::string(columns(head), ' ');
        }
        if (columns(line) > columns(head)) line += ' ';
        line += operands;
    }
    out += line + "\n";

    const std::string description = usage.description;
    size_t from = 0;
    // Each newline in the description is kept: "a\n\nb" gives a blank line between the two, while
    // a single newline at the very end adds none.
    while (from < description.size()) {
        size_t to = description.find('\n', from);
        if (to == std::string::npos) to = description.size();
        line.clear();
        flow(out, line, description.substr(from, to - from), 0);
        out += line + "\n";
        from = to + 1;
    }

    out += "\nOptions:\n";
    // parse_args handles help itself, so it is no row of the table and is added to the list by
    // hand.
    OptionSpec help_option;
    help_option.name = "-h, --help";
    help_option.help = "this text";
    const auto list = [&out](const OptionSpec& option) {
        std::string line = "  ";
        if (option.alias != nullptr) line += std::string(option.alias) + ", ";
        line += option.name;
        if (option.value != nullptr) line += std::string(" ") + option.value;
        // Keeps at least two spaces before the help: 22 columns still fit beside it, 23 put the
        // help on the next line.
        if (columns(line) + 2 > HELP_COLUMN) {
            out += line + "\n";
            line.clear();
        }
        line.resize(HELP_COLUMN, ' ');
        flow(out, line, option.help, HELP_COLUMN);
        out += line + "\n";
    };
    for (const OptionSpec& option : usage.options) list(option);
    list(help_option);
    if (usage.more != nullptr) out += "\n" + usage.more();
    return out;
}

Args parse_args(int argc, char** argv, int first, const Usage& usage) {
    Args args;
    bool options_done = false;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        // A lone "-" and an empty argument are operands, and so is everything after "--".
        if (options_done || a == "-" || a.empty() || a[0] != '-') {
            args.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            // Parsing goes on after a help request, so `help` and `error` can both be set.
            args.help = true;
            continue;
        }
        // "--name=VALUE", "-xVALUE", or the value in the next argument.
        const bool long_option = a.rfind("--", 0) == 0;
        const size_t eq = long_option ? a.find('=') : std::string::npos;
        // A short option is its first two characters: "-x5" gives the value "5", and "-x=5" gives
        // "=5".
        const std::string name = long_option ? a.substr(0, eq) : a.substr(0, 2);
        bool glued = long_option ? eq != std::string::npos : a.size() > 2;
        std::string value = !glued ? "" : long_option ? a.substr(eq + 1) : a.substr(2);
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : usage.options)
            if (name == s.name || (s.alias != nullptr && name == s.alias)) option = &s;
        if (option == nullptr) {
            std::vector<std::string> names;
            for (const OptionSpec& s : usage.options) names.push_back(s.name);
            args.error = "unknown option " + platform::printable_text(name) + " (" + usage.command +
                         " takes " + (names.empty() ? "none" : joined(names, ", ", ", ")) + ")";
            return args;
        }
        if (option->value == nullptr && glued) {
            args.error = name + " takes no value";
            return args;
        }
        if (option->value != nullptr && !glued) {
            if (i + 1 >= argc) {
                args.error = name + " needs a value";
                return args;
            }
            // The next argument is taken as it is, even if it starts with '-'.
            value = argv[++i];
        }
        // Values are stored under the main name, so an alias and its long form count as the same
        // option given twice. An option without a value is stored with an empty string.
        if (!args.values.emplace(option->name, value).second) {
            args.error = name + " given twice";
            return args;
        }
    }
    return args;
}

int usage_error(const std::string& usage, const std::string& error) {
    std::fprintf(stderr, "kvtool: %s\n%s", error.c_str(), usage.c_str());
    return EXIT_USAGE;
}

int usage_error(const Usage& usage, const std::string& error) {
    return usage_error(usage_text(usage), error);
}

int file_error(const std::string& error) {
    std::fprintf(stderr, "kvtool: %s\n", error.c_str());
    return EXIT_BAD_FILE;
}

int print_usage(const Usage& usage) {
    std::fputs(usage_text(usage).c_str(), stdout);
    return EXIT_OK;
}

std::string unknown_choice(const char* what, const std::string& value,
                           const std::vector<std::string>& names) {
    return std::string("unknown ") + what + " " + platform::printable_text(value) + " (" +
           joined(names, ", ", ", ") + ")";
}

std::string names_or(const std::vector<std::string>& names) {
    return joined(names, ", ", " or ");
}

bool number_option(const Args& args, const char* option, uint64_t& value,
                   core::Multiples multiples) {
    // `value` changes only after a successful parse, so the caller's preset serves as the default;
    // false means present but unreadable.
    if (!args.has(option)) return true;
    uint64_t number = 0;
    if (!core::parse_number(args.get(option), multiples, number)) return false;
    value = number;
    return true;
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    size_t from = 0;
    // The comparison includes the end so that a trailing comma yields a last empty item: "a,"
    // gives "a" and "", and an empty text gives one empty item.
    while (from <= text.size()) {
        const size_t to = text.find(',', from);
        items.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return items;
}

}  // namespace tools
