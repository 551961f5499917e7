#pragma once
// Runs a built program as a user would, with its environment and an input
// script, and collects what it printed and how it ended.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test_support {

struct RunResult {
    int exit_code = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs `program args` in `dir` with `env` (NAME=VALUE) added to the
// environment; the script text, when not empty, goes to dir/script.txt and
// LA_SCRIPT. LA_VIDEO=headless and LA_CLOCK=virtual unless env says otherwise.
inline RunResult run_program(const std::string& dir, const std::string& program,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& script) {
    // Appended piece by piece: GCC 12 at -O3 sees a false overlap in
    // `" " + std::string` and would stop the build under -Werror.
    std::string cmd = "cd ";
    auto add = [&cmd](const char* text, const std::string& quoted) {
        cmd.append(text);
        cmd.append(shell_quote(quoted));
    };
    add("", dir);
    // The tester's own configuration folder stays out of it.
    cmd.append(" && env -u XDG_CONFIG_HOME LA_VIDEO=headless LA_CLOCK=virtual");
    add(" HOME=", dir + "/home");
    if (!script.empty()) {
        write_file(dir + "/script.txt", script);
        add(" LA_SCRIPT=", dir + "/script.txt");
    }
    for (const std::string& e : env) add(" ", e);
    add(" ", program);
    for (const std::string& a : args) add(" ", a);
    add(" >", dir + "/stdout.txt");
    add(" 2>", dir + "/stderr.txt");
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir + "/stdout.txt");
    r.err = read_file(dir + "/stderr.txt");
    return r;
}

}  // namespace test_support
