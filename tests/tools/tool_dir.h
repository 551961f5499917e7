#pragma once
// A directory of its own for each test, and the built programs run in it
// through the shell as a user runs them, with their output and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tools_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Ran {
    int status = -1;  // the exit status, -1 for a signal
    std::string out, err;
};

class ToolDir : public ::testing::Test {
  public:
    fs::path path(const std::string& name) const { return dir_ / name; }

    // A shell command line in the directory, standard input from `input`.
    Ran sh(const std::string& command, const std::string& input = "/dev/null") const {
        const std::string out = path(".out").string(), err = path(".err").string();
        // No sudo user: the analyser would give up root for it.
        const std::string line = "unset SUDO_UID SUDO_GID; cd '" + dir_.string() + "' && { " + command + "; } < " + input +
                                 " > '" + out + "' 2> '" + err + "'";
        const int raw = std::system(line.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
    }
    Ran kvtool(const std::string& arguments, const std::string& input = "/dev/null") const {
        return sh(std::string(KVTOOL_PROGRAM) + " " + arguments, input);
    }

    static std::string read_text(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Bytes read_bytes(const std::string& name) const {
        const std::string t = read_text(path(name));
        return Bytes(t.begin(), t.end());
    }
    void write_bytes(const std::string& name, const Bytes& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    void write_text(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }

  protected:
    // Removed with all in it when the test ends, however it ends.
    test_support::ScopedTempDir temp_{"kvtool-test"};
    fs::path dir_ = open_to_all(temp_.path());

  private:
    // Some tests run kvtool as another user (nobody), who must reach the files.
    static fs::path open_to_all(const fs::path& dir) {
        fs::permissions(dir, fs::perms(0755));
        return dir;
    }
};

}  // namespace tools_test
