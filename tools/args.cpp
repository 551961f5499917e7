#include "tools/args.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace tools {

Args parse_args(int argc, char** argv, int first, const std::vector<OptionSpec>& options) {
    Args args;
    bool options_done = false;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_done || a == "-" || a.empty() || a[0] != '-') {
            args.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            args.help = true;
            continue;
        }
        std::string name = a, value;
        const size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : options)
            if (name == s.name) option = &s;
        if (option == nullptr) {
            args.error = "unknown option " + name;
            return args;
        }
        if (option->takes_value && eq == std::string::npos) {
            if (i + 1 >= argc) {
                args.error = name + " needs a value";
                return args;
            }
            value = argv[++i];
        }
        args.values[name] = value;
    }
    return args;
}

int usage_error(const char* usage, const std::string& error) {
    std::fprintf(stderr, "kvtool: %s\n%s", error.c_str(), usage);
    return EXIT_USAGE;
}

int file_error(const std::string& error) {
    std::fprintf(stderr, "kvtool: %s\n", error.c_str());
    return EXIT_BAD_FILE;
}

bool parse_count(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t to = text.find(',', from);
        items.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return items;
}

}  // namespace tools
