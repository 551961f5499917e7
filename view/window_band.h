#pragma once
// Where the buffer stands in a capture longer than itself: a line in the free
// band between the strips and the status line ("Окно с отсчёта 45000 из
// 200000", or as times where the rate is known), drawn while a long capture is open and
// the band holds no annotation row; and the progress line of a long reading
// in the same place. A short capture leaves the band as it always was.
#include <cstdint>
#include <string>

namespace view {

// Screen pixels of the band's line: inside the waveform window, below the
// separator under the last strip (at most y 223) and above the status line.
constexpr int BAND_X1 = 111, BAND_X2 = 625;
constexpr int BAND_Y = 246, BAND_HEIGHT = 14;

struct WindowBandState {
    // The time of a number of samples at a rate, in the analyser's words
    // (the shell's, which the Info box uses too); samples alone while null.
    std::string (*time_text)(uint64_t samples, uint64_t rate_hz) = nullptr;
    bool drawn = false;  // the band holds a line of ours, to be cleared
};
extern WindowBandState window_band_state;

// The band's text for a window at `start` of a capture of `total` samples.
std::string window_band_text(uint64_t start, uint64_t total, uint64_t rate_hz);

// Draws the line of the open long capture, or clears a line drawn before once
// there is none; nothing while the annotation rows hold the band. Part of
// every full redraw of the view.
void draw_window_band();

// A line of text (code page 866) in the band, over what was there.
void draw_band_line(const char* text_cp866);

}  // namespace view
