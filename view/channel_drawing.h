#pragma once
// The traces: one channel of the sample buffer as a two-level waveform in its
// strip of the waveform window, and the oscilloscope's burst in the live strip
// of the channel window. A strip is composed in memory as three rows of
// one-bit pixels (high level, edges, low level) and written as whole rows;
// every edge row is the same, so one downward copy draws all edges at once.
#include <cstdint>

namespace view {

constexpr int TRACE_X = 112;     // first column of the waveform strips
constexpr int TRACE_BYTES = 64;  // 512 pixels
constexpr int LIVE_X = 24;       // first column of the live strips
constexpr int LIVE_BYTES = 8;    // 64 pixels
constexpr int LIVE_SAMPLES = 32;

// The three rows of one strip.
struct TraceRows {
    uint8_t top[TRACE_BYTES] = {};
    uint8_t edge[TRACE_BYTES] = {};
    uint8_t bottom[TRACE_BYTES] = {};
};

// Composes `count` samples of the bit `mask` into rows (cleared first), with
// `previous` the level before the first sample (only its `mask` bit counts).
// Zoom gives 4-pixel cells, else 2-pixel cells. `count` is at most 256 (128 zoomed).
void compose_trace(const uint8_t* samples, int count, uint8_t mask, uint8_t previous, bool zoom,
                   TraceRows& rows);

// Channel i from view_start into its strip; nothing for a disabled channel.
// Sets samples_on_screen.
void draw_channel(uint8_t channel);
// Every channel, with the mouse pointer kept out of the strips.
void draw_all_channels();
// The 32 samples of the live buffer for channel i into its live strip.
void draw_live_channel(uint8_t channel);

}  // namespace view
