#pragma once
// What the cross-checks against sigrok-cli share: running it, and picking
// the values of its annotations out of what it prints.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace decode_test {

// sigrok-cli's output (standard output and error) for `arguments`.
inline std::string sigrok(const std::string& arguments) {
    std::string out;
    std::FILE* pipe = ::popen(("sigrok-cli " + arguments + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Every match of `pattern` in `text`, its groups joined by ":".
inline std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it) {
        std::string joined;
        for (size_t g = 1; g < it->size(); ++g) joined += (g > 1 ? ":" : "") + (*it)[g].str();
        found.push_back(joined);
    }
    return found;
}

// One annotation of sigrok-cli's (run with --protocol-decoder-samplenum):
// its first and last sample, its text, the decoder that made it.
struct Annotation {
    uint64_t start = 0, end = 0;
    std::string text = {};
    std::string decoder = {};
};

// Every annotation in sigrok-cli's output, in its order.
inline std::vector<Annotation> annotations(const std::string& out) {
    std::vector<Annotation> found;
    for (const std::string& m : matches(out, "([0-9]+)-([0-9]+) ([a-z0-9_]+)-1: ([^\n]*)\n")) {
        const size_t a = m.find(':'), b = m.find(':', a + 1), c = m.find(':', b + 1);
        found.push_back({std::stoull(m.substr(0, a)), std::stoull(m.substr(a + 1, b - a - 1)),
                         m.substr(c + 1), m.substr(b + 1, c - b - 1)});
    }
    return found;
}

inline std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace decode_test
