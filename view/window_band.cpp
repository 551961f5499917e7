/*
 * Formats the band's text and paints it, with the drawn flag carrying state between redraws. Every
 * line goes through draw_band_line, which sets the flag; draw_window_band clears the band only
 * when it is set.
 */
#include "view/window_band.h"

#include <cstdio>

#include "core/capture_window.h"
#include "kit/graphics.h"
#include "kit/palette.h"
#include "kit/pointer.h"
#include "platform/text.h"
#include "view/annotation_rows.h"
#include "view/screen_text.h"

namespace view {

using platform::operator""_cp866;

WindowBandState window_band_state;

namespace {

void clear_band() {
    kit::ScreenScope screen;
    // The last row is inclusive: 246 + 14 - 1 = 259.
    kit::fill_box(BAND_X1, BAND_Y, BAND_X2, BAND_Y + BAND_HEIGHT - 1, kit::BLUE);
}

}  // namespace

std::string window_band_text(uint64_t start, uint64_t total, uint64_t rate_hz) {
    // Longer text is cut by snprintf; the sample form needs at most 60 bytes, with two 20-digit
    // numbers.
    char text[128];
    if (rate_hz != 0 && window_band_state.time_text != nullptr) {
        const std::string at = window_band_state.time_text(start, rate_hz);
        const std::string whole = window_band_state.time_text(total, rate_hz);
        std::snprintf(text, sizeof text, "Окно с %s из %s"_cp866, at.c_str(), whole.c_str());
    } else {
        std::snprintf(text, sizeof text, "Окно с отсчёта %llu из %llu"_cp866,
                      static_cast<unsigned long long>(start),
                      static_cast<unsigned long long>(total));
    }
    return text;
}

void draw_band_line(const char* text_cp866) {
    kit::pointer_hide();
    clear_band();
    draw_screen_text(BAND_X1 + 1, BAND_Y, text_cp866, kit::YELLOW);
    kit::pointer_show();
    window_band_state.drawn = true;
}

void draw_window_band() {
    // The band is the annotation rows' while they show.
    if (annotation_rows_shown()) return;
    if (core::window_is_open()) {
        const core::CaptureWindow& w = core::capture_window;
        // The temporary string lives until the call returns, so its c_str() stays valid
        // throughout.
        draw_band_line(window_band_text(w.start, w.total, w.rate_hz).c_str());
        return;
    }
    // Also catches a line another caller left through draw_band_line.
    if (!window_band_state.drawn) return;
    kit::pointer_hide();
    clear_band();
    kit::pointer_show();
    window_band_state.drawn = false;
}

}  // namespace view
