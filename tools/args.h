#pragma once
// The command line of a kvtool command: its options (with or without a
// value) and its operands, with the usage errors that end in exit code 2.
// Each command keeps its options in one table of OptionSpec: the parser takes
// the options from it and the usage text prints them from it, so what a
// command accepts and what its help says cannot part.
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/number_text.h"

namespace tools {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_FILE = 1;
constexpr int EXIT_USAGE = 2;

struct OptionSpec {
    const char* name = "";        // "-p", "--rate"
    const char* value = nullptr;  // the value's name in the usage ("HZ"); nullptr: a flag
    const char* help = "";        // its line of the option list
    // The names the value is one of, when a table gives them (the protocols,
    // the formats): the synopsis shows them in place of `value`.
    std::vector<std::string> (*choices)() = nullptr;
    bool required = false;  // shown without brackets in the synopsis
    // Another name for the same option ("-f" of "--force"); the value is kept
    // under `name`, so giving both is giving it twice.
    const char* alias = nullptr;
    // A row that stands for the options a table gives, in its place (the
    // protocols' own, from the decoders' tables in use); its other fields are
    // not used.
    std::span<const OptionSpec> (*table)() = nullptr;
};

// A command's options: the rows of its table, each that stands for a table's
// options (OptionSpec::table) replaced by them, iterated as one list.
class OptionList {
  public:
    template <size_t N>
    constexpr OptionList(const OptionSpec (&rows)[N]) : rows_(rows) {}
    constexpr OptionList(std::span<const OptionSpec> rows) : rows_(rows) {}

    class Iterator {
      public:
        Iterator(const OptionSpec* row, const OptionSpec* end) : row_(row), end_(end) { settle(); }
        const OptionSpec& operator*() const { return row_->table != nullptr ? inner_[at_] : *row_; }
        const OptionSpec* operator->() const { return &**this; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const {
            return row_ == other.row_ && at_ == other.at_;
        }

      private:
        void settle();  // onto the next option there is, from row_
        const OptionSpec* row_;
        const OptionSpec* end_;
        std::span<const OptionSpec> inner_;
        size_t at_ = 0;
    };
    Iterator begin() const { return {rows_.data(), rows_.data() + rows_.size()}; }
    Iterator end() const { return {rows_.data() + rows_.size(), rows_.data() + rows_.size()}; }

  private:
    std::span<const OptionSpec> rows_;
};

// What `kvtool COMMAND --help` prints: the synopsis and the option list from
// `options`, the description between them.
struct Usage {
    const char* command = "";   // "decode"
    const char* operands = "";  // "FILE", "IN OUT"
    OptionList options;
    // Paragraphs ("\n" between two), reflowed within 80 columns.
    const char* description = "";
    // What a table adds after the option list (the lines of each protocol).
    std::string (*more)() = nullptr;
};

std::string usage_text(const Usage& usage);

struct Args {
    std::map<std::string, std::string> values;  // option -> value ("" for a flag)
    std::vector<std::string> operands;
    bool help = false;
    std::string error;  // a usage error, empty when the line is good

    bool has(const std::string& option) const { return values.count(option) != 0; }
    std::string get(const std::string& option, const std::string& fallback = "") const {
        auto it = values.find(option);
        return it == values.end() ? fallback : it->second;
    }
};

// Parses argv[first..] against `usage.options` as getopt_long does: a value
// as the next argument, glued to a short option ("-pi2c") or after "=" of a
// long one ("--rate=1000"); "-" alone is an operand (standard input or
// output), "--" ends the options, -h and --help ask for the usage. An option
// not in the table, a missing value, a value given to a flag and an option
// given twice are usage errors.
Args parse_args(int argc, char** argv, int first, const Usage& usage);

// The two error exits of every command: a usage error prints the error and
// the command's usage on standard error (exit 2); a bad file or device one
// line naming it and the reason (exit 1).
int usage_error(const Usage& usage, const std::string& error);
int usage_error(const std::string& usage, const std::string& error);
int file_error(const std::string& error);
// Prints the usage on standard output (exit 0).
int print_usage(const Usage& usage);

// "unknown protocol spi (i2c, 24c02, ...)": a value that is none of `names`.
std::string unknown_choice(const char* what, const std::string& value,
                           const std::vector<std::string>& names);
// "a, b or c".
std::string names_or(const std::vector<std::string>& names);

// The number given to `option`, read as every numeric option is
// (core::parse_number: digits, then k, M or G): true with `value` set, or
// true with it untouched when the option is not given; false for a value
// that is no such number.
bool number_option(const Args& args, const char* option, uint64_t& value,
                   core::Multiples multiples = core::Multiples::decimal);

// "A,B,3" -> {"A","B","3"}.
std::vector<std::string> split_list(const std::string& text);

}  // namespace tools
