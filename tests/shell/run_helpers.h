#pragma once
// Helpers for tests that run the built analyser as a user would: in a fresh
// temporary directory, through a symbolic link (its kalvero.cfg and
// kalvero.dat lie beside the link), headless, with virtual time and simulated
// ports only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace shell_test {

namespace fs = std::filesystem;

inline std::string built_kalvero() {
    return std::string(LA_BINARY_DIR) + "/shell/kalvero";
}

// A temporary directory, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kalvero-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        if (path_.empty()) return;
        std::error_code ignored;
        // Make read-only leftovers removable again.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
    int exit_code = -1;  // -1: did not exit normally (a signal, a crash)
    std::string out;
    std::string err;
};

// Runs `program` with `argv0` as its first argument, in `cwd`, with the
// environment of this process minus every LA_ variable, plus `env`.
inline RunResult run_program(const std::string& program, const std::string& argv0,
                             const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, const fs::path& cwd) {
    RunResult result;
    const fs::path out_path = cwd / ".stdout";
    const fs::path err_path = cwd / ".stderr";
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("LA_", 0) == 0) continue;
        env_strings.emplace_back(*e);
    }
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{argv0};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argvp;
    for (auto& s : arg_strings) argvp.push_back(s.data());
    argvp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return result;
}

// The analyser in a directory of its own: a link named `name` to the built
// program, with the configuration and script written beside it.
class KalveroDir {
  public:
    explicit KalveroDir(const std::string& name = "kalvero") {
        link_ = dir_.path() / name;
        fs::create_symlink(built_kalvero(), link_);
    }
    const fs::path& path() const { return dir_.path(); }
    const fs::path& program() const { return link_; }
    fs::path file(const std::string& name) const { return dir_.path() / name; }

    void write_config(const std::string& text) const { write_file(file("kalvero.cfg"), text); }

    // Runs headless with virtual time; `script` is fed to the program
    // (by default Alt+X, which ends it at once).
    RunResult run(const std::map<std::string, std::string>& ports = {{"LA_LPT1", "sim:demo"}},
                  const std::string& script = "key X alt\n",
                  const std::vector<std::string>& args = {}) const {
        write_file(file("script.txt"), script);
        std::map<std::string, std::string> env = ports;
        env["LA_VIDEO"] = "headless";
        env["LA_CLOCK"] = "virtual";
        env["LA_SCRIPT"] = file("script.txt").string();
        return run_program(link_.string(), link_.string(), args, env, dir_.path());
    }

  private:
    TempDir dir_;
    fs::path link_;
};

// What the program prints before anything else.
inline std::string banner_text() {
    return "\nKalvero v2.00 - four-channel logic analyser\n";
}

}  // namespace shell_test
