#pragma once
// What the tests of the boxes and the file commands share: a clean kit on a
// fresh screen fed from the kit tests' injected queue, virtual machine time,
// the default settings, a sample buffer of the test's own, and the analyser's
// screen (view windows and command panel) when a test asks for it. The boxes
// that open are watched: a box that wants input the test did not queue ends
// (as "Нет") and is noted, so an unexpected question or error never passes
// unseen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../kit/kit_fixture.h"
#include "acquire/acquire.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/screenshot.h"
#include "platform/text.h"
#include "platform/video.h"
#include "shell/dialogs.h"
#include "shell/menus.h"
#include "shell/panel.h"
#include "shell/shell_state.h"
#include "view/view.h"

namespace dialogs_test {

using kit_test::click;
using kit_test::key;
using kit_test::move;
using kit_test::press;
using kit_test::probe;
using kit_test::ProgramEnded;
using kit_test::px;
using kit_test::queue;
using kit_test::release;
using platform::operator""_cp866;

// Titles of the windows that were on top when the loop asked for an event the
// test had not queued.
inline std::vector<std::string>& starved_titles() {
    static std::vector<std::string> titles;
    return titles;
}

inline bool take_or_note(kit::Event& e) {
    if (kit_test::take_from_queue(e)) return true;
    const kit::Frame* top = kit::frame_top();
    starved_titles().push_back(top != nullptr ? top->title : "");
    return false;
}

// Does `pixel(x, y)` show `text_cp866` in `colour` with its top-left corner at
// (x, y) in `font`: in every cell exactly the glyph's pixels in that colour?
// -1 when it does, else the index of the first character that differs.
template <class Pixel>
int glyphs_mismatch(Pixel pixel, int x, int y, const char* text_cp866, platform::colour_t colour,
                    kit::FontId font) {
    const platform::BitmapFont& f = kit::font_of(font);
    for (int i = 0; text_cp866[i] != '\0'; ++i) {
        const auto c = static_cast<uint8_t>(text_cp866[i]);
        for (int gy = 0; gy < f.height; ++gy) {
            for (int gx = 0; gx < f.cell_width; ++gx) {
                const bool lit = pixel(x + i * f.cell_width + gx, y + gy) == colour;
                if (lit != f.cell_pixel(c, gx, gy)) return i;
            }
        }
    }
    return -1;
}

// The same on the screen.
inline int text_mismatch(int x, int y, const char* text_cp866, platform::colour_t colour,
                         kit::FontId font = kit::FontId::f8x14) {
    return glyphs_mismatch(px, x, y, text_cp866, colour, font);
}

// The same in a screenshot.
inline bool image_text(const platform::IndexedImage& image, int x, int y, const char* text_cp866,
                       platform::colour_t colour, kit::FontId font = kit::FontId::f8x14) {
    const auto pixel = [&image](int px_x, int px_y) -> int {
        if (px_x < 0 || px_y < 0 || px_x >= image.width || px_y >= image.height) return -1;
        return image.at(px_x, px_y);
    };
    return glyphs_mismatch(pixel, x, y, text_cp866, colour, font) < 0;
}

// Characters that look alike (a Latin A and a Cyrillic А) cannot be told
// apart on the screen: each reads as the first code, from 20h up and then
// below it, that the font draws the same.
inline std::string look_alike(const std::string& cp866, kit::FontId font = kit::FontId::f8x14) {
    const platform::BitmapFont& f = kit::font_of(font);
    std::string out;
    for (const char ch : cp866) {
        const auto c = static_cast<uint8_t>(ch);
        for (int k = 0; k < 256; ++k) {
            const auto other = static_cast<uint8_t>(k + 0x20);
            if (std::memcmp(f.glyph(other), f.glyph(c), static_cast<size_t>(f.height)) == 0) {
                out.push_back(static_cast<char>(other));
                break;
            }
        }
    }
    return out;
}

// The lines of text drawn in `colour` (8 pixels a cell, any left edge) within
// the screen box (x1,y1)-(x2,y2), top to bottom, read back cell by cell with
// the font's glyphs (as look_alike gives them), without blanks at either end.
// A row of pixels becomes a line's top where the cells below it are glyphs.
template <class Pixel>
std::vector<std::string> read_text_lines(Pixel pixel, int x1, int y1, int x2, int y2,
                                         platform::colour_t colour,
                                         kit::FontId font = kit::FontId::f8x14) {
    const platform::BitmapFont& f = kit::font_of(font);
    std::map<std::string, char> glyphs;
    for (int c = 255; c >= 0; --c) {
        const std::string bits(reinterpret_cast<const char*>(f.glyph(static_cast<uint8_t>(c))),
                               static_cast<size_t>(f.height));
        glyphs[bits] = look_alike(std::string(1, static_cast<char>(c)), font)[0];
    }
    std::vector<std::string> lines;
    for (int top = y1; top + f.height - 1 <= y2;) {
        int left = x2 + 1, right = x1 - 1;
        for (int y = top; y < top + f.height; ++y)
            for (int x = x1; x <= x2; ++x)
                if (pixel(x, y) == colour) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        bool read = false;
        for (int start = left - (f.cell_width - 1); left <= right && start <= left && !read;
             ++start) {
            std::string line;
            bool all = true;
            for (int cell = start; cell <= right && all; cell += f.cell_width) {
                std::string bits(static_cast<size_t>(f.height), '\0');
                for (int gy = 0; gy < f.height; ++gy)
                    for (int gx = 0; gx < f.glyph_width; ++gx)
                        if (pixel(cell + gx, top + gy) == colour)
                            bits[static_cast<size_t>(gy)] |= static_cast<char>(0x80 >> gx);
                const auto glyph = glyphs.find(bits);
                all = glyph != glyphs.end();
                if (all) line.push_back(glyph->second);
            }
            if (!all) continue;
            const size_t first = line.find_first_not_of(' ');
            lines.push_back(first == std::string::npos
                                ? std::string()
                                : line.substr(first, line.find_last_not_of(' ') - first + 1));
            read = true;
        }
        top += read ? f.height : 1;
    }
    return lines;
}

// The same in a screenshot.
inline std::vector<std::string> image_text_lines(const platform::IndexedImage& image, int x1,
                                                 int y1, int x2, int y2,
                                                 platform::colour_t colour) {
    const auto pixel = [&image](int px_x, int px_y) -> int {
        if (px_x < 0 || px_y < 0 || px_x >= image.width || px_y >= image.height) return -1;
        return image.at(px_x, px_y);
    };
    return read_text_lines(pixel, x1, y1, x2, y2, colour);
}

// The lines of the error box where it opens, read from a screenshot down to
// its button, which lies below the last of them; none when there is no box.
inline std::vector<std::string> message_box_lines(const platform::IndexedImage& image) {
    const kit::Rect& r = shell::MESSAGE_BOX_RECT;
    const int client_x = r.x1 + 3, client_y = r.y1 + 22;
    for (int y = client_y + shell::MESSAGE_OK_Y; y + 14 <= image.height; ++y) {
        if (image_text(image, client_x + shell::MESSAGE_OK_X, y, " OK ", 0))
            return image_text_lines(image, client_x, client_y, r.x2 - 3, y - 6, 0);
    }
    return {};
}

// Each of `lines` as it reads on the screen.
inline std::vector<std::string> look_alike(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(look_alike(line));
    return out;
}

// A decimal number of `digits` figures drawn in `colour` at (x, y) of a
// screenshot, -1 when some cell is no figure.
inline long image_number(const platform::IndexedImage& image, int x, int y, int digits,
                         platform::colour_t colour) {
    long value = 0;
    for (int i = 0; i < digits; ++i) {
        int digit = -1;
        for (char d = '0'; d <= '9' && digit < 0; ++d) {
            const char one[2] = {d, '\0'};
            if (image_text(image, x + 8 * i, y, one, colour)) digit = d - '0';
        }
        if (digit < 0) return -1;
        value = value * 10 + digit;
    }
    return value;
}

inline bool text_shown(int x, int y, const char* text_cp866, platform::colour_t colour,
                       kit::FontId font = kit::FontId::f8x14) {
    return text_mismatch(x, y, text_cp866, colour, font) < 0;
}

// The same in a window's cells (columns from 0, rows from 1).
inline bool text_in_cells(const kit::Frame* w, int column, int row, const char* text_cp866,
                          platform::colour_t colour) {
    return text_shown(kit::cell_x(w, column), kit::cell_y(w, row), text_cp866, colour, w->font);
}

// Text centred on x (the kit puts half its width to the left, rounding either
// way), top at y.
inline bool centred_text_shown(int centre_x, int y, const char* text_cp866,
                               platform::colour_t colour, kit::FontId font = kit::FontId::f8x14) {
    const int half = kit::text_width(text_cp866, font) / 2;
    for (int x = centre_x - half - 1; x <= centre_x - half + 1; ++x) {
        if (text_shown(x, y, text_cp866, colour, font)) return true;
    }
    return false;
}

inline bool title_is(const kit::Frame* w, const char* title_cp866) {
    return w != nullptr && std::string(w->title) == title_cp866;
}

inline std::vector<uint8_t> screen_copy() {
    return std::vector<uint8_t>(platform::video.pixels.begin(), platform::video.pixels.end());
}

// Screen pixels of a client-area point of the window on top.
inline int client_x(int x) {
    return kit::frame_top()->client.x1 + x;
}
inline int client_y(int y) {
    return kit::frame_top()->client.y1 + y;
}

class DialogsTest : public kit_test::KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        kit::set_event_source(take_or_note);
        starved_titles().clear();
        messages.clear();
        platform::clock_init(true);
        core::hardware_config_reset();
        core::settings_set_defaults();
        acquire::acquire_reset();
        view::view_reset();
        shell::dialogs_reset();
        shell::panel_reset();
        shell::menus_reset();
        shell::shell_state_reset();
        buffer.assign(core::SAMPLE_BUFFER_BYTES, 0);
        core::core_state.sample_buffer = buffer.data();
        core::hardware_config.channel_count = 4;
        shell::compute_strip_geometry(4);
        acquire::unpack_channel_mask();
    }
    void TearDown() override {
        core::core_state.sample_buffer = nullptr;
        shell::shell_state_reset();
        shell::panel_reset();
        shell::menus_reset();
        view::view_reset();
        acquire::acquire_reset();
        KitTest::TearDown();
    }

    // The permanent screen as start-up builds it: the view's two windows and
    // the command panel, saved-under off.
    void build_screen() {
        kit::set_save_under(false);
        view::build_channel_window();
        view::build_waveform_window();
        shell::build_command_panel();
        kit::set_save_under(true);
        view::on_position_changed();
    }

    // The next error box: its title and text are checked and noted, then it
    // is acknowledged with Enter.
    void answer_message() {
        probe([this] {
            const kit::Frame* w = kit::frame_top();
            ASSERT_TRUE(title_is(w, "Ошибка"_cp866));
            messages.push_back(message_text(w));
        });
        key(platform::scan::ENTER);
    }
    // The next question: noted by its title, answered "Да" (Enter on the
    // focused "Да") or "Нет" (Tab to it, Enter).
    void answer_question(bool yes) {
        probe([this] {
            const kit::Frame* w = kit::frame_top();
            ASSERT_NE(w, nullptr);
            questions.push_back(w->title);
        });
        if (!yes) key(platform::scan::TAB);
        key(platform::scan::ENTER);
    }

    // Which of the program's error texts the box shows.
    static std::string message_text(const kit::Frame* w) {
        static const char* const TEXTS[] = {
            "Невозможно открыть файл"_cp866,      "Ошибка записи файла"_cp866,
            "Ошибка чтения файла"_cp866,          "Опция неизвестна"_cp866,
            "Файл изменён после открытия:"_cp866,
        };
        // The first line: of one line at its place, of more a half pitch higher
        // for each line below it.
        for (int lines = 1; lines <= static_cast<int>(shell::MESSAGE_LINES_IN_PLACE); ++lines) {
            const int y = shell::MESSAGE_TEXT_Y - (lines - 1) * shell::MESSAGE_LINE_PITCH / 2;
            for (const char* text : TEXTS) {
                if (centred_text_shown(w->client.x1 + shell::MESSAGE_TEXT_CENTRE_X,
                                       w->client.y1 + y, text, 0)) {
                    return text;
                }
            }
        }
        return "?";
    }

    std::vector<uint8_t> buffer;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
};

}  // namespace dialogs_test
