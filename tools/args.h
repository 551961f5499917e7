#pragma once
// The command line of a kvtool command: its options (with or without a value)
// and its operands, with the usage errors that end in exit code 2.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_FILE = 1;
constexpr int EXIT_USAGE = 2;

struct OptionSpec {
    const char* name;  // "-p", "--rate"
    bool takes_value;
};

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

// Parses argv[first..] against `options`; "-" alone is an operand (standard
// input or output), "--" ends the options.
Args parse_args(int argc, char** argv, int first, const std::vector<OptionSpec>& options);

// The two error exits of every command: a usage error prints the error and
// the command's usage on standard error (exit 2); a bad file or device one
// line naming it and the reason (exit 1).
int usage_error(const char* usage, const std::string& error);
int file_error(const std::string& error);

// A whole positive number of hertz or samples; false for anything else.
bool parse_count(const std::string& text, uint64_t& value);
// "A,B,3" -> {"A","B","3"}.
std::vector<std::string> split_list(const std::string& text);

}  // namespace tools
