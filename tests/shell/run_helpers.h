#pragma once
// Helpers for tests that run the built analyser as a user would: in a fresh
// temporary directory, through a symbolic link (its kalvero.cfg and
// kalvero.dat lie beside the link), headless, with virtual time and simulated
// ports only.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace shell_test {

namespace fs = std::filesystem;

inline std::string built_kalvero() {
    return std::string(LA_BINARY_DIR) + "/shell/kalvero";
}

// A temporary directory kalvero-test-XXXXXX, removed with everything in it
// at the end of the test.
using TempDir = test_support::ScopedTempDir;

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory, sorted: what a test expects to find there and
// nothing else (no temporary file left behind).
inline std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct RunResult {
    int exit_code = -1;      // -1: did not exit normally (a signal, a crash)
    bool timed_out = false;  // killed at the run's wall-clock limit
    std::string out;
    std::string err;
};

// Who the program runs as: this process's user, or (when the tests run as
// root, whom no file permission stops) an unprivileged one, so that a
// read-only directory really is read-only to the program.
enum class RunAs : uint8_t { self, unprivileged };

// The user an unprivileged run takes; false when this process is not root
// (it then runs as itself, already unprivileged) or no such user exists.
inline bool unprivileged_ids(uid_t& uid, gid_t& gid) {
    if (::geteuid() != 0) return false;
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) return false;
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
    return true;
}

// Runs `program` with `argv0` as its first argument, in `cwd`, with the
// environment of this process minus every LA_ variable, HOME and
// XDG_CONFIG_HOME, plus `env` (HOME is io_dir/home unless `env` names one).
// Standard output and error are collected in files of `io_dir`. A run
// still going after `limit` of wall-clock time (zero: no limit) is killed and
// says so: a program that stops making progress fails its test at once
// instead of holding it up to ctest's timeout.
inline RunResult run_program(const std::string& program, const std::string& argv0,
                             const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, const fs::path& cwd,
                             const fs::path& io_dir, RunAs run_as = RunAs::self,
                             std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
    RunResult result;
    const std::string out_path = (io_dir / "stdout").string();
    const std::string err_path = (io_dir / "stderr").string();
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        // Neither the machine's LA_ variables nor a sudo user: the programs give
        // up root for SUDO_UID, which only the tests that ask for it set.
        // Nor the tester's own configuration folder: the user's folders are the
        // test's (HOME in io_dir, which does not exist unless a test makes it).
        const std::string entry = *e;
        if (entry.rfind("LA_", 0) == 0 || entry.rfind("SUDO_", 0) == 0 ||
            entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0)
            continue;
        // A variable `env` gives has that value only.
        if (env.count(entry.substr(0, entry.find('='))) != 0) continue;
        env_strings.push_back(entry);
    }
    if (env.count("HOME") == 0) env_strings.push_back("HOME=" + (io_dir / "home").string());
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings{argv0};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<char*> argvp;
    for (auto& s : arg_strings) argvp.push_back(s.data());
    argvp.push_back(nullptr);
    uid_t uid = 0;
    gid_t gid = 0;
    const bool drop = run_as == RunAs::unprivileged && unprivileged_ids(uid, gid);
    const std::string cwd_text = cwd.string();

    const pid_t pid = ::fork();
    if (pid < 0) return result;
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(cwd_text.c_str()) != 0)
            ::_exit(126);
        if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        ::execve(program.c_str(), argvp.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    if (limit.count() > 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (done < 0 && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid, SIGKILL);
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                result.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } else {
        while (::waitpid(pid, &status, 0) < 0) {
        }
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// The analyser in a directory of its own: a link named `name` to the built
// program, with the configuration and script written beside it.
class KalveroDir {
  public:
    explicit KalveroDir(const std::string& name = "kalvero") : KalveroDir(fs::path(), name) {}
    // The link in `sub_path` below the temporary directory (created).
    KalveroDir(const fs::path& sub_path, const std::string& name) {
        fs::create_directories(dir_.path() / sub_path);
        home_ = dir_.path() / sub_path;
        link_ = home_ / name;
        fs::create_symlink(built_kalvero(), link_);
    }
    const fs::path& path() const { return home_; }
    const fs::path& program() const { return link_; }
    // The wall-clock time each run may take (run_program); none by default.
    void set_time_limit(std::chrono::milliseconds limit) { limit_ = limit; }
    fs::path file(const std::string& name) const { return home_ / name; }
    // Where the script and the program's output go: outside the program's
    // directory, which a test may make read-only.
    fs::path io_file(const std::string& name) const { return io_.path() / name; }

    void write_config(const std::string& text) const { write_file(file("kalvero.cfg"), text); }

    // Runs headless with virtual time (unless `ports`, which may hold any
    // variable, sets LA_CLOCK); `script` is fed to the program
    // (by default Alt+X, which ends it at once).
    RunResult run(const std::map<std::string, std::string>& ports = {{"LA_LPT1", "sim:demo"}},
                  const std::string& script = "key X alt\n",
                  const std::vector<std::string>& args = {}, RunAs run_as = RunAs::self) const {
        const fs::path script_path = io_file("script.txt");
        write_file(script_path, script);
        // An unprivileged run must be able to reach the script and its outputs.
        fs::permissions(io_.path(), fs::perms::all, fs::perm_options::add);
        std::map<std::string, std::string> env = ports;
        env["LA_VIDEO"] = "headless";
        env.emplace("LA_CLOCK", "virtual");  // unless `ports` asks for the real clock
        env["LA_SCRIPT"] = script_path.string();
        return run_program(link_.string(), link_.string(), args, env, home_, io_.path(), run_as,
                           limit_);
    }

  private:
    TempDir dir_;
    TempDir io_;
    fs::path home_;
    fs::path link_;
    std::chrono::milliseconds limit_{0};
};

// What the program prints before anything else.
inline std::string banner_text() {
    return "\nKalvero v2.00 - four-channel logic analyser\n";
}

// The settings file a first start writes, byte by byte.
inline std::string default_settings_image() {
    std::string image(70, '\0');
    const char head[] = {'K', 'V',    'R', 0, 0, 0, 0, 0, 1, 0, 2, 0,
                         1,   '\xFF', 0,   0, 0, 1, 0, 0, 0, 0, 1, 0};
    image.replace(0, sizeof head, head, sizeof head);
    // Bytes 68..69: the checksum of 0..67, low byte first (0x1234, then for
    // each byte: add, XOR with 7 times its offset, rotate left by one).
    uint16_t sum = 0x1234;
    for (unsigned i = 0; i < 68; ++i) {
        sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(image[i]));
        sum = static_cast<uint16_t>(sum ^ (i * 7));
        sum = static_cast<uint16_t>(sum << 1 | sum >> 15);
    }
    image[68] = static_cast<char>(sum & 0xFF);
    image[69] = static_cast<char>(sum >> 8);
    return image;
}

// A configuration that works with LA_LPT1=sim:demo.
inline std::string good_config() {
    return "INPORT=LPT1\nOUTPORT=LPT1\n";
}

}  // namespace shell_test
