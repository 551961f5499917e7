#pragma once
// A seeded stream of random user input as a script: clicks and drags
// anywhere on the screen, either button, keys with any modifiers, short typed
// words, each followed by a little machine time. Every command is `now`, so
// a program that never waits for input (a live oscilloscope, a cyclic
// capture) is fed as well as one that does.
#include <cstdlib>
#include <random>
#include <string>

namespace test_support {

// How many events a random run feeds: `fallback` in the suite, or
// LA_RANDOM_EVENTS for a longer soak before a release (make soak).
inline int random_event_count(int fallback) {
    const char* text = std::getenv("LA_RANDOM_EVENTS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

// `number_answers`: the typed words are short numbers (0-5, never the 6 that
// ends Ronsel) each answered with Enter, so that a program asking numbered
// questions gets past them as often as it is stopped by them.
inline std::string random_script(unsigned seed, int events, bool number_answers = false) {
    // No X among them: Alt+X would end the analyser, and the run is meant to go on.
    static const char* const KEYS[] = {
        "Esc",  "Enter", "Tab", "Backspace", "Space", "Left", "Right", "Up", "Down", "Home",
        "End",  "PgUp",  "PgDn", "Ins",      "Del",   "F1",   "F2",    "F3", "F4",   "F5",
        "F6",   "F7",    "F8",  "F9",        "F10",   "KPPlus", "KPMinus", "A", "D", "F",
        "M",    "S",     "0",   "1",         "2",     "3",    "4",     "5",  "7",   "9"};
    static const char* const MODS[] = {"", "", "", " shift", " ctrl", " alt", " rshift"};
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string script;
    for (int i = 0; i < events; ++i) {
        const int x = pick(0, 639), y = pick(0, 479);
        const char* button = pick(0, 5) == 0 ? " right" : "";
        switch (pick(0, 9)) {
            case 0:
            case 1:
            case 2:
                script += "now click " + std::to_string(x) + " " + std::to_string(y) + button + "\n";
                break;
            case 3:
                script += "now move " + std::to_string(x) + " " + std::to_string(y) + "\n";
                break;
            case 4:
                script += std::string("now down") + button + "\n";
                break;
            case 5:
                script += std::string("now up") + button + "\n";
                break;
            case 6:
            case 7:
            case 8: {
                const char* key = KEYS[pick(0, sizeof KEYS / sizeof KEYS[0] - 1)];
                const char* mod = MODS[pick(0, sizeof MODS / sizeof MODS[0] - 1)];
                script += std::string("now key ") + key + mod + "\n";
                break;
            }
            default: {
                std::string word;
                if (number_answers) {
                    word += "0123455"[pick(0, 6)];
                    if (pick(0, 5) == 0) word += "0123455"[pick(0, 6)];
                    script += "now type " + word + "\nnow key Enter\n";
                    break;
                }
                for (int n = pick(1, 6); n > 0; --n)
                    word += "abcxyz012345789.*"[pick(0, 16)];
                script += "now type " + word + "\n";
                break;
            }
        }
        script += "sleep " + std::to_string(pick(0, 12)) + "\n";
    }
    return script + "now end\n";
}

}  // namespace test_support
