#pragma once
// A seeded stream of random user input as a script: clicks and drags
// anywhere on the screen, either button, keys with any modifiers, short typed
// words, each followed by a little machine time. Every command is `now`, so
// a program that never waits for input (a live oscilloscope, a cyclic
// capture) is fed as well as one that does.
//
// The stream keeps out of the ways a program ends (unless a run asks for
// them), so a program that ends before the stream is used up has gone wrong.
// Progress marks in the script (`now shot` after chosen events) tell how far
// the program got; `random_run` finds the exact event it ended at.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace test_support {

// How many events a random run feeds in all: `fallback` in the suite, or
// LA_RANDOM_EVENTS for a longer soak before a release (make soak). A test
// that makes several runs shares them out.
inline int random_event_count(int fallback) {
    const char* text = std::getenv("LA_RANDOM_EVENTS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

// The seeds a random test runs: `defaults`, or those LA_RANDOM_SEEDS lists
// (numbers and ranges: "7", "1-40", "3,9,20261224"). False with `error` set
// when the variable is malformed.
inline bool random_seeds(const std::vector<unsigned>& defaults, std::vector<unsigned>& seeds,
                         std::string& error) {
    seeds = defaults;
    const char* text = std::getenv("LA_RANDOM_SEEDS");
    if (text == nullptr || *text == '\0') return true;
    seeds.clear();
    const std::string list = text;
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, comma - at);
        at = comma + 1;
        char* end = nullptr;
        const unsigned long first = std::strtoul(item.c_str(), &end, 10);
        unsigned long last = first;
        if (end != item.c_str() && *end == '-') last = std::strtoul(end + 1, &end, 10);
        if (item.empty() || *end != '\0' || last < first || last - first > 100000) {
            error =
                "LA_RANDOM_SEEDS must list seeds and ranges (\"1-40,77\"), not \"" + list + "\"";
            return false;
        }
        for (unsigned long s = first; s <= last; ++s) seeds.push_back(static_cast<unsigned>(s));
    }
    return true;
}

enum class RandomProgram : uint8_t { kalvero, ronsel };

struct RandomScriptOptions {
    RandomProgram program = RandomProgram::kalvero;
    int events = 0;
    // The stream may also choose the program's own ways to end: the run then
    // expects that it may end before the stream is used up.
    bool exits = false;
};

namespace random_detail {

// The analyser's screen as far as its exits go. The pointer is kept inside
// (0,0)-(626,478), so a move beyond lands on the edge.
constexpr int POINTER_X_MAX = 626;
constexpr int POINTER_Y_MAX = 478;
constexpr int BAR_Y_MAX = 18;            // the menu bar, 0..18
constexpr int PULL_DOWN_Y_MAX = 200;     // every pull-down ends above (the longest at 186)
constexpr int CLOSE_BUTTON_X_MIN = 619;  // the bar's close button (621,2)-(637,16), and a margin
constexpr int FILE_EXIT_X_MIN = 70;  // " Файл " entry "Выход" (81,166)-(226,183), and a margin
constexpr int FILE_EXIT_X_MAX = 240;
constexpr int FILE_EXIT_Y_MIN = 160;
constexpr int FILE_EXIT_Y_MAX = 190;

// No X among them: Alt+X ends the analyser.
constexpr const char* KALVERO_KEYS[] = {
    "Esc", "Enter", "Tab",  "Backspace", "Space", "Left",   "Right",   "Up", "Down", "Home",
    "End", "PgUp",  "PgDn", "Ins",       "Del",   "F1",     "F2",      "F3", "F4",   "F5",
    "F6",  "F7",    "F8",   "F9",        "F10",   "KPPlus", "KPMinus", "A",  "D",    "F",
    "M",   "S",     "0",    "1",         "2",     "3",      "4",       "5",  "7",    "9"};
// No digit and no Q: after its first answers Ronsel sees only lines that
// read as 0 or "Redo from start", which can neither end it nor pick a mode
// that ends it after a picture.
constexpr const char* RONSEL_KEYS[] = {
    "Esc",     "Enter", "Tab",  "Backspace", "Space", "Left", "Right", "Up", "Down", "Home",
    "End",     "PgUp",  "PgDn", "Ins",       "Del",   "F1",   "F2",    "F5", "F10",  "KPPlus",
    "KPMinus", "A",     "D",    "F",         "M",     "S",    "W",     "Z"};
constexpr const char* MODS[] = {"", "", "", " shift", " ctrl", " alt", " rshift"};

class Generator {
  public:
    Generator(unsigned seed, const RandomScriptOptions& options) : rng_(seed), o_(options) {}

    std::vector<std::string> events() {
        std::vector<std::string> out;
        if (o_.program == RandomProgram::ronsel) ronsel_answers(out);
        while (static_cast<int>(out.size()) < o_.events) out.push_back(event());
        out.resize(static_cast<size_t>(std::max(o_.events, 0)));
        return out;
    }

  private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    template <typename T, size_t N>
    const T& one_of(const T (&items)[N]) {
        return items[pick(0, static_cast<int>(N) - 1)];
    }
    std::string sleep() { return "sleep " + std::to_string(pick(0, 12)) + "\n"; }

    bool kalvero_guarded() const { return o_.program == RandomProgram::kalvero && !o_.exits; }

    // Where the analyser's exit would be chosen by a press or a release.
    bool kalvero_exit_at(int x, int y) const {
        if (x >= CLOSE_BUTTON_X_MIN && y <= BAR_Y_MAX) return true;
        return menu_may_be_open_ && x >= FILE_EXIT_X_MIN && x <= FILE_EXIT_X_MAX &&
               y >= FILE_EXIT_Y_MIN && y <= FILE_EXIT_Y_MAX;
    }

    // A press of `left` (else the right button) where the pointer is: on the
    // bar it may open a pull-down; a left press below every pull-down closes
    // whichever is open.
    void note_press(bool left) {
        if (!pointer_known_ || y_ <= BAR_Y_MAX) {
            menu_may_be_open_ = true;
        } else if (left && y_ > PULL_DOWN_Y_MAX) {
            menu_may_be_open_ = false;
        }
    }

    void place_pointer(int& x, int& y) {
        for (;;) {
            x = pick(0, 639);
            y = pick(0, 479);
            const int at_x = std::min(x, POINTER_X_MAX), at_y = std::min(y, POINTER_Y_MAX);
            if (kalvero_guarded() && kalvero_exit_at(at_x, at_y)) continue;
            x_ = at_x;
            y_ = at_y;
            pointer_known_ = true;
            return;
        }
    }

    std::string key() {
        const bool ronsel = o_.program == RandomProgram::ronsel;
        for (;;) {
            std::string name;
            if (ronsel && o_.exits && pick(0, 3) == 0) {
                name = "0123456Q"[pick(0, 7)];
            } else {
                name = ronsel ? one_of(RONSEL_KEYS) : one_of(KALVERO_KEYS);
            }
            const char* mod = one_of(MODS);
            // Alt+X now and then: often enough to be seen, rarely enough to let
            // the other exits come first too.
            if (!ronsel && o_.exits && pick(0, 1999) == 0) return "now key X alt\n";
            // Enter would choose the lit entry of an open pull-down, "Выход" of
            // " Файл " among them (Up lights it at once).
            if (kalvero_guarded() && menu_may_be_open_ && name == "Enter") continue;
            return "now key " + name + mod + "\n";
        }
    }

    std::string typed() {
        std::string word;
        if (o_.program == RandomProgram::ronsel) {
            if (o_.exits) {  // a number answer for whatever question is open
                word += "01234556"[pick(0, 7)];
                if (pick(0, 5) == 0) word += "0123455"[pick(0, 6)];
                return "now type " + word + "\nnow key Enter\n";
            }
            for (int n = pick(1, 6); n > 0; --n) word += "abcxyz.*+- "[pick(0, 10)];
            return "now type " + word + "\n";
        }
        for (int n = pick(1, 6); n > 0; --n) word += "abcxyz012345789.*"[pick(0, 16)];
        return "now type " + word + "\n";
    }

    std::string event() {
        int x = 0, y = 0;
        const bool right = pick(0, 5) == 0;
        const char* button = right ? " right" : "";
        std::string e;
        switch (pick(0, 9)) {
            case 0:
            case 1:
            case 2:
                place_pointer(x, y);
                note_press(!right);
                e = "now click " + std::to_string(x) + " " + std::to_string(y) + button + "\n";
                break;
            case 3:
                place_pointer(x, y);
                e = "now move " + std::to_string(x) + " " + std::to_string(y) + "\n";
                break;
            case 4:
                note_press(!right);
                e = std::string("now down") + button + "\n";
                break;
            case 5:
                e = std::string("now up") + button + "\n";
                break;
            case 6:
            case 7:
            case 8:
                e = key();
                break;
            default:
                e = typed();
                break;
        }
        return e + sleep();
    }

    // Ronsel's first answers, each waiting for its question: the port, the
    // start menu and (unless the menu answer starts a cyclic capture) the
    // mode. Drawn from the seed, so that the runs between them start every
    // kind of capture on either port; only they may hold a digit.
    void ronsel_answers(std::vector<std::string>& out) {
        static const char* const PORTS[] = {"1", "2", "", "3"};
        static const char* const MENU[] = {"1", "2", "3", "4", "5", "0", "7", "1.5", "-1", "1"};
        static const char* const MODES[] = {"0", "1"};
        auto answer = [&](const std::string& text) {
            out.push_back((text.empty() ? "" : "type " + text + "\n") + "key Enter\n" + sleep());
        };
        answer(one_of(PORTS));
        const std::string menu = o_.exits && pick(0, 9) == 0 ? "6" : one_of(MENU);
        answer(menu);
        if (menu != "5") answer(o_.exits && pick(0, 4) == 0 ? "2" : one_of(MODES));
    }

    std::mt19937 rng_;
    RandomScriptOptions o_;
    int x_ = 0;
    int y_ = 0;
    bool pointer_known_ = false;
    bool menu_may_be_open_ = false;
};

}  // namespace random_detail

// The events of one seeded stream, each as the script lines that give it
// (its machine time included).
inline std::vector<std::string> random_events(unsigned seed, const RandomScriptOptions& options) {
    return random_detail::Generator(seed, options).events();
}

// A script of `events` with a progress mark in `mark_dir` after every event
// whose number (from 1) `marked` accepts, then `now end`.
template <typename Marked>
std::string random_script(const std::vector<std::string>& events, const std::string& mark_dir,
                          Marked marked) {
    std::string script;
    for (size_t i = 0; i < events.size(); ++i) {
        script += events[i];
        const int number = static_cast<int>(i) + 1;
        if (marked(number))
            script += "now shot " + mark_dir + "/" + std::to_string(number) + ".png\n";
    }
    return script + "now end\n";
}

// The highest event number marked in `mark_dir` (0: none).
inline int random_progress(const std::string& mark_dir) {
    int best = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(mark_dir, ec)) {
        best = std::max(best, std::atoi(entry.path().stem().c_str()));
    }
    return best;
}

template <typename Result>
struct RandomRun {
    Result result{};     // how the program ended
    int events = 0;      // in the stream
    int used = 0;        // fed before the program ended: `events` when it lived to the end
    std::string report;  // when it ended early: where, and the events up to there
    bool ended_early() const { return used < events; }
};

// Feeds the stream of `seed` to the program through `run(script)` (which
// returns how it ended). When the program ends before the stream is used up,
// a second run, marked after every event since the last mark, finds the
// event it ended at; virtual time makes the two runs one.
template <typename Run>
auto random_run(unsigned seed, const RandomScriptOptions& options, Run run)
    -> RandomRun<decltype(run(std::string()))> {
    RandomRun<decltype(run(std::string()))> r;
    const std::vector<std::string> events = random_events(seed, options);
    r.events = static_cast<int>(events.size());
    const ScopedTempDir marks("random-marks");
    const std::string dir = marks.str();
    const int every = std::max(1, r.events / 16);
    r.result =
        run(random_script(events, dir, [&](int i) { return i % every == 0 || i == r.events; }));
    r.used = random_progress(dir);
    if (r.ended_early()) {
        const int coarse = r.used;
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        run(random_script(events, dir, [&](int i) { return i > coarse && i <= coarse + every; }));
        const int fine = std::max(coarse, random_progress(dir));
        const std::string how = options.program == RandomProgram::ronsel ? "ronsel" : "kalvero";
        r.report = "seed " + std::to_string(seed) + ": " + how + " ended at event " +
                   std::to_string(fine + 1) + " of " + std::to_string(r.events) +
                   " (LA_RANDOM_SEEDS=" + std::to_string(seed) + ", " + std::to_string(r.events) +
                   " events a run)";
        if (fine >= coarse + every) {
            r.report += "; a second run of the same stream went past it: not repeatable";
        } else {
            r.report += "; the events up to it:\n";
            for (int i = std::max(0, fine - 7); i <= fine && i < r.events; ++i) {
                r.report += "  #" + std::to_string(i + 1) + ": ";
                std::string e = events[static_cast<size_t>(i)];
                std::replace(e.begin(), e.end(), '\n', ';');
                r.report += e + "\n";
            }
        }
    }
    return r;
}

}  // namespace test_support
