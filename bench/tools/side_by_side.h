#pragma once
// Whole processes timed side by side as a user runs them (wall time, the best
// of the iterations, the file in the page cache), for ratios in one run: a
// kvtool command beside a reference (cat, a bare program, sigrok-cli), beside
// kvtool's own start-up, and beside another build of kvtool (LA_KVTOOL=PATH:
// other_ms, per_other), so the figures before a change and after it come from
// one run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bench_tools {

// Runs `argv` with standard output into `out` (or /dev/null); wall seconds,
// or -1 when it failed (an exit status other than 0 and `also_ok`: a search
// that found nothing exits 1, as grep).
inline double run(const std::vector<std::string>& argv, const std::string& out = "/dev/null",
                  int also_ok = 0) {
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    int status = 0;
    const bool ok = spawned == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                    (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == also_ok);
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return ok ? std::chrono::duration<double>(end - start).count() : -1;
}

inline bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

inline const std::string KVTOOL = KVTOOL_PROGRAM;
inline const char* const OTHER_KVTOOL = std::getenv("LA_KVTOOL");

// `argv` with another program in its place.
inline std::vector<std::string> with_program(std::vector<std::string> argv,
                                             const std::string& program) {
    argv[0] = program;
    return argv;
}

// `subject` beside `reference`, alternately, each iteration; the best of each
// (of 30: a shared machine's other work comes and goes).
// A kvtool command also beside its build's start-up, and beside LA_KVTOOL's
// build doing the same.
inline void side_by_side(benchmark::State& state, const std::vector<std::string>& subject,
                         const std::vector<std::string>& reference, const char* reference_name) {
    struct Timed {
        std::vector<std::string> argv;
        double best = 1e9;
    };
    std::vector<Timed> runs = {{subject}, {reference}};
    const bool kvtool = subject[0] == KVTOOL;
    if (kvtool) runs.push_back({{KVTOOL, "--version"}});
    if (kvtool && OTHER_KVTOOL != nullptr) {
        runs.push_back({with_program(subject, OTHER_KVTOOL)});
        runs.push_back({{OTHER_KVTOOL, "--version"}});
    }
    run(reference);  // the file into the page cache
    for (auto _ : state) {
        for (Timed& t : runs) {
            const double seconds = run(t.argv);
            if (seconds < 0) {
                state.SkipWithError(("failed: " + t.argv[0] + " " + t.argv[1]).c_str());
                return;
            }
            t.best = std::min(t.best, seconds);
            if (&t == &runs[0]) state.SetIterationTime(seconds);
        }
    }
    const double ms = runs[0].best * 1e3, reference_ms = runs[1].best * 1e3;
    state.counters["ms"] = ms;
    state.counters[std::string(reference_name) + "_ms"] = reference_ms;
    state.counters[std::string("per_") + reference_name] = ms / reference_ms;
    if (kvtool) state.counters["work_ms"] = ms - runs[2].best * 1e3;
    if (runs.size() == 5) {
        const double other_ms = runs[3].best * 1e3;
        state.counters["other_ms"] = other_ms;
        state.counters["other_work_ms"] = other_ms - runs[4].best * 1e3;
        state.counters["per_other"] = ms / other_ms;
    }
}

}  // namespace bench_tools
