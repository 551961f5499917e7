/*
 * Shows the emulated screen in an SDL window and turns the window's keyboard and mouse events into
 * calls on the emulated hardware. After window_open, the caller runs window_frame repeatedly; each
 * pass drains the event queue, converts video memory to ARGB with render_frame, presents it and
 * paces itself, until a quit event makes it return false. The window, renderer, texture and pixel
 * buffer live in one shared window_state, so there is one such window at a time.
 * show_message_window stands apart: it brings up SDL video itself, shows a block of text in its
 * own window, blocks until the user dismisses it and takes everything down again.
 */
#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/text.h"
#include "platform/video.h"

namespace platform {

namespace {

// Pointer pictures: 'X' black outline, '.' white fill, ' ' transparent.
constexpr int POINTER_SIZE = 16;
// Each string must hold POINTER_SIZE characters, trailing blanks included, because draw_pointer
// indexes every column without checking the length.
constexpr const char* ARROW_SHAPE[POINTER_SIZE] = {
    "X               ", "XX              ", "X.X             ", "X..X            ",
    "X...X           ", "X....X          ", "X.....X         ", "X......X        ",
    "X.......X       ", "X........X      ", "X.....XXXXX     ", "X..X..X         ",
    "X.X X..X        ", "XX  X..X        ", "X    X..X       ", "     XXXX       ",
};
constexpr const char* HOURGLASS_SHAPE[POINTER_SIZE] = {
    "XXXXXXXXXXXXXXX ", "X.............X ", " X...........X  ", "  X.........X   ",
    "   X.......X    ", "    X.....X     ", "     X...X      ", "      X.X       ",
    "      X.X       ", "     X...X      ", "    X..X..X     ", "   X...X...X    ",
    "  X...XXX...X   ", " X..XXXXXXX..X  ", "X.............X ", "XXXXXXXXXXXXXXX ",
};
// The cell of a pointer picture that lies exactly on the mouse position; draw_pointer subtracts it
// to find the picture's top left corner.
struct Hotspot {
    int x;
    int y;
};
constexpr Hotspot ARROW_HOTSPOT{0, 0};
// The middle of the glass's waist: with the pointer at (100, 100) the picture starts at (93, 93).
constexpr Hotspot HOURGLASS_HOTSPOT{7, 7};

struct WindowState {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Height of the video mode the texture was made for; window_frame rebuilds the texture when
    // the current mode's height differs.
    int texture_height = 0;
    // Window pixels per screen pixel. window_open replaces this default, and handle_event divides
    // by it, so it must never be 0.
    int scale = 2;
    bool takes_input = true;
    // What the renderer really provides, not what was requested; when false, window_frame does the
    // pacing itself.
    bool vsync = false;
    uint32_t last_present_ms = 0;
    // One frame of pixels, sized once for the tallest mode, so that a change of mode needs no new
    // allocation.
    std::vector<uint32_t> argb;
    // Atomic because window_frames may be called from a thread other than the one that draws.
    std::atomic<uint64_t> frames{0};
};
WindowState window_state;

// Widens the DAC's 6-bit levels to 8 bits by repeating the top two bits at the bottom, so that
// full level becomes full brightness: 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130 and 0 stays
// 0. A level above 63 would spill into the neighbouring colour channel.
uint32_t argb_of(const DacEntry& e) {
    auto c = [](uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); };
    return 0xFF000000u | (c(e.red) << 16) | (c(e.green) << 8) | c(e.blue);
}

// Paints over the finished frame in `out` and leaves video memory alone, so the program never
// finds pointer pixels in its own picture. It works from one snapshot, which keeps position, shape
// and visibility consistent for the whole drawing.
void draw_pointer(uint32_t* out, int width, int height) {
    PointerSnapshot p = mouse_pointer_snapshot();
    if (!p.visible) return;
    const bool hourglass = p.shape == PointerShape::hourglass;
    const char* const* shape = hourglass ? HOURGLASS_SHAPE : ARROW_SHAPE;
    const Hotspot hot = hourglass ? HOURGLASS_HOTSPOT : ARROW_HOTSPOT;
    // The pointer lives in the 640x480 coordinates of the driver; a 200-line
    // mode shows it at the matching row.
    const int py = p.y * height / MAX_SCREEN_HEIGHT;
    for (int row = 0; row < POINTER_SIZE; ++row) {
        for (int col = 0; col < POINTER_SIZE; ++col) {
            char c = shape[row][col];
            if (c == ' ') continue;
            int x = p.x - hot.x + col;
            int y = py - hot.y + row;
            // Clips pixel by pixel: near an edge part of the picture lies outside, and with a
            // hotspot of (7, 7) the coordinates even turn negative.
            if (x < 0 || y < 0 || x >= width || y >= height) continue;
            out[y * width + x] = c == 'X' ? 0xFF000000u : 0xFFFFFFFFu;
        }
    }
}

// Translates one SDL event for the emulated keyboard or mouse. SDL_QUIT does not come here, as
// window_frame handles it first; a window that takes no input can therefore still be closed.
void handle_event(const SDL_Event& e) {
    WindowState& w = window_state;
    const int height = video_mode_height(video_mode());
    // Undoes the enlargement that window_frame applies. At scale 2, window row 300 is screen row
    // 150 in a full-height mode but row 75 in a shorter one, where each screen row covers four
    // window rows.
    auto to_screen = [&](int wx, int wy, int& x, int& y) {
        x = wx / w.scale;
        // A 200-line mode is shown with every row doubled.
        y = height < MAX_SCREEN_HEIGHT ? wy / (2 * w.scale) : wy / w.scale;
    };
    if (!w.takes_input) return;
    switch (e.type) {
        case SDL_KEYDOWN:
            if (e.key.repeat) break;  // the keyboard's own typematic repeats
            // A scan code of 0 means the PC keyboard has no such key in the table, and the event
            // is dropped.
            if (uint8_t sc = pc_scan_code_from_sdl(e.key.keysym.scancode))
                keyboard_hw_press(sc, machine_time_ns());
            break;
        case SDL_KEYUP:
            if (uint8_t sc = pc_scan_code_from_sdl(e.key.keysym.scancode)) keyboard_hw_release(sc);
            break;
        case SDL_MOUSEMOTION: {
            int x = 0, y = 0;
            to_screen(e.motion.x, e.motion.y, x, y);
            mouse_hw_move(x, y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int x = 0, y = 0;
            to_screen(e.button.x, e.button.y, x, y);
            // The position goes in before the button, so that the click counts at the place where
            // it happened even if no motion event came first.
            mouse_hw_move(x, y);
            // Any button other than right and middle, extra side buttons included, counts as left.
            MouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? MouseButton::right
                            : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::middle
                                                                   : MouseButton::left;
            mouse_hw_button(b, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_WINDOWEVENT:
            // Keys let go while another window had the keyboard would stay held.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keyboard_hw_release_all();
            break;
        default:
            break;
    }
}

// The scale for the display the window opens on (the first: a centred window
// opens there), from the area its panels leave free; 2 when SDL cannot tell.
int scale_for_display() {
    constexpr int UNKNOWN_DISPLAY_SCALE = 2;
    SDL_Rect area{};
    // The full display bounds are tried only when the usable area cannot be had; the fixed scale
    // is the answer when both queries fail.
    if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0)
        return UNKNOWN_DISPLAY_SCALE;
    return fitting_window_scale(area.w, area.h);
}

}  // namespace

// Tries scales from the largest down and returns the first whose picture fits the width and, with
// the allowance for the window frame, the height. If the screen is 640 wide, 1300 usable pixels
// rule out scale 3 (1920) but allow 2 (1280), height permitting. The result is at least 1, even on
// a display too small for that.
int fitting_window_scale(int usable_width, int usable_height) {
    int scale = WINDOW_SCALE_MAX;
    while (scale > 1 && (SCREEN_WIDTH * scale > usable_width ||
                         MAX_SCREEN_HEIGHT * scale + WINDOW_FRAME_ALLOWANCE_HEIGHT > usable_height))
        --scale;
    return scale;
}

// Maps physical key positions, not characters, so the host's keyboard layout plays no part. The
// result is a single press code without prefix or release bit, which makes some keys
// indistinguishable: Up and keypad 8 both give 0x48, and both Ctrl keys give 0x1D. Keys not listed
// give 0, which handle_event takes as "no key".
uint8_t pc_scan_code_from_sdl(int sdl_scancode) {
    // Indexed by letter from A to Z. A table is needed because PC codes follow the rows of the
    // keyboard, not the alphabet: Q is 0x10 and W is 0x11, while A is 0x1E.
    static constexpr uint8_t LETTERS[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    const int s = sdl_scancode;
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return LETTERS[s - SDL_SCANCODE_A];
    // The codes of 1 to 9 are consecutive in both numberings, so an offset does: 9 gives 0x02 + 8
    // = 0x0A.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<uint8_t>(0x02 + s - SDL_SCANCODE_1);
    // Stops at F10 (0x3B + 9 = 0x44), because the codes of F11 and F12 do not follow on and have
    // their own cases below.
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(0x3B + s - SDL_SCANCODE_F1);
    switch (s) {
        case SDL_SCANCODE_0:
            return 0x0B;
        case SDL_SCANCODE_RETURN:
            return 0x1C;
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
            return 0x35;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_INSERT:
            return 0x52;
        case SDL_SCANCODE_HOME:
            return 0x47;
        case SDL_SCANCODE_PAGEUP:
            return 0x49;
        case SDL_SCANCODE_DELETE:
            return 0x53;
        case SDL_SCANCODE_END:
            return 0x4F;
        case SDL_SCANCODE_PAGEDOWN:
            return 0x51;
        case SDL_SCANCODE_RIGHT:
            return 0x4D;
        case SDL_SCANCODE_LEFT:
            return 0x4B;
        case SDL_SCANCODE_DOWN:
            return 0x50;
        case SDL_SCANCODE_UP:
            return 0x48;
        case SDL_SCANCODE_KP_DIVIDE:
            return 0x35;
        case SDL_SCANCODE_KP_MULTIPLY:
            return 0x37;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_KP_ENTER:
            return 0x1C;
        case SDL_SCANCODE_KP_1:
            return 0x4F;
        case SDL_SCANCODE_KP_2:
            return 0x50;
        case SDL_SCANCODE_KP_3:
            return 0x51;
        case SDL_SCANCODE_KP_4:
            return 0x4B;
        case SDL_SCANCODE_KP_5:
            return 0x4C;
        case SDL_SCANCODE_KP_6:
            return 0x4D;
        case SDL_SCANCODE_KP_7:
            return 0x47;
        case SDL_SCANCODE_KP_8:
            return 0x48;
        case SDL_SCANCODE_KP_9:
            return 0x49;
        case SDL_SCANCODE_KP_0:
            return 0x52;
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        case SDL_SCANCODE_LCTRL:
            return 0x1D;
        case SDL_SCANCODE_RCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_LALT:
            return 0x38;
        case SDL_SCANCODE_RALT:
            return 0x38;
        default:
            return 0;
    }
}

// Shows the screen memory as it is at this instant, the way a monitor scans
// out video memory while the processor writes it: the program thread is not
// stopped for it, and a frame may show a drawing half done (the next one
// shows it whole). These reads are the one place two threads meet without a
// lock; scripts/tsan.supp names them for the thread sanitizer.
void render_frame(uint32_t* out) {
    // The mode is read once, so that the height and the choice between text and graphics agree
    // within a frame. `out` needs room for SCREEN_WIDTH times the mode's height, which
    // window_state.argb has in every mode.
    const VideoMode mode = video_mode();
    const int width = SCREEN_WIDTH;
    const int height = video_mode_height(mode);
    // Rebuilt for each frame, so a palette change shows in the next frame without any pixel being
    // rewritten. The mask on the pixel value below keeps the index within these 16 entries.
    uint32_t lut[16];
    for (int i = 0; i < 16; ++i) lut[i] = argb_of(video.dac[i]);
    if (mode == VideoMode::text) {
        // Text mode yields a plain black frame, without the mouse pointer.
        for (int i = 0; i < width * height; ++i) out[i] = 0xFF000000u;
        return;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[y * width + x] = lut[video.pixels[y * SCREEN_WIDTH + x] & 0x0F];
    draw_pointer(out, width, height);
}

// Starts SDL video, then creates the window and its renderer; on failure it shuts SDL down if it
// had started, puts the reason in `error` and returns false. The texture is left to window_frame,
// which knows the height of the current mode.
bool window_open(const WindowOptions& options, std::string& error) {
    WindowState& w = window_state;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + SDL_GetError() +
                " (set LA_VIDEO=headless to run without one)";
        return false;
    }
    // With no display SDL falls back to drawing into memory, which nobody
    // would see: unless that was asked for by name, there is no window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                                                 SDL_strcmp(driver, "dummy") == 0);
    if (invisible && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        SDL_Quit();
        error = "cannot open a window: no display found (set LA_VIDEO=headless to run without one)";
        return false;
    }
    // A scale of 0 or less in the options asks for one that suits the display. This must come
    // after SDL_Init, since the display cannot be queried before.
    w.scale = options.scale > 0 ? options.scale : scale_for_display();
    w.takes_input = options.takes_input;
    w.window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         SCREEN_WIDTH * w.scale, MAX_SCREEN_HEIGHT * w.scale, 0);
    if (!w.window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    // The second attempt asks for software drawing without vertical sync, for systems where the
    // first kind of renderer is not available.
    if (!w.renderer) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
        error = std::string("cannot draw in the window: ") + SDL_GetError();
        SDL_DestroyWindow(w.window);
        SDL_Quit();
        return false;
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.renderer, &info);
    // The sync flag above is a request, so the renderer is asked what it actually got.
    w.vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // SDL applies this hint when a texture is created, so it has to be set before the first
    // window_frame. It keeps enlarged pixels sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The host's cursor is hidden because draw_pointer paints the emulated one into the frame.
    SDL_ShowCursor(SDL_DISABLE);
    w.argb.assign(SCREEN_WIDTH * MAX_SCREEN_HEIGHT, 0xFF000000u);
    return true;
}

// Goes from the dependent object to its owner: destroying a renderer also frees its textures, so
// the texture must go first. Clearing the pointers makes a second call harmless. SDL itself stays
// initialised; window_close_all ends that too.
void window_close() {
    WindowState& w = window_state;
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    w.texture = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
}

void window_close_all() {
    window_close();
    SDL_Quit();
}

// One pass of the display loop; needs a successful window_open. A quit event returns false at
// once, without drawing and with any later events still queued.
bool window_frame() {
    WindowState& w = window_state;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) return false;
        handle_event(e);
    }
    // Runs after the queue is drained, so that a key released in this pass is already up when
    // repeats are worked out.
    keyboard_hw_typematic(machine_time_ns());

    const int height = video_mode_height(video_mode());
    // True on the first frame and whenever the mode's height changes. If creating the texture
    // fails, the pointer stays null, the copy below is skipped and the next frame tries again.
    if (!w.texture || w.texture_height != height) {
        if (w.texture) SDL_DestroyTexture(w.texture);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, height);
        w.texture_height = height;
        // Rows doubled in a 200-line mode keep the picture's proportions.
        const int shown_rows = height < MAX_SCREEN_HEIGHT ? 2 * height : height;
        // At scale 2 a 200-line mode gets 2 * 200 * 2 = 800 window rows.
        SDL_SetWindowSize(w.window, SCREEN_WIDTH * w.scale, shown_rows * w.scale);
    }
    render_frame(w.argb.data());
    if (w.texture) {
        // The last argument is the length of a row in bytes, at four bytes per pixel.
        SDL_UpdateTexture(w.texture, nullptr, w.argb.data(), SCREEN_WIDTH * 4);
        SDL_RenderClear(w.renderer);
        // Without rectangles the whole texture is stretched over the whole window; this one step
        // does both the scaling and the doubling of rows.
        SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    }
    SDL_RenderPresent(w.renderer);
    if (!w.vsync) {
        // No vertical sync from the driver: keep to a 60 Hz pace ourselves.
        uint32_t now = SDL_GetTicks();
        // In whole milliseconds: if the last frame ended at 1000 and it is now 1005, the wait is
        // 11 ms. The time is taken afresh after the wait, so a late frame delays the following
        // ones instead of causing a burst to catch up.
        uint32_t due = w.last_present_ms + 16;
        if (now < due) SDL_Delay(due - now);
        w.last_present_ms = SDL_GetTicks();
    }
    // Counted after presenting. The release here pairs with the acquire in window_frames, so
    // whoever sees the new count also sees what this thread wrote before it.
    w.frames.fetch_add(1, std::memory_order_release);
    return true;
}

uint64_t window_frames() {
    return window_state.frames.load(std::memory_order_acquire);
}

namespace {

constexpr int MESSAGE_MARGIN = 12;
constexpr int MESSAGE_MAX_COLUMNS = 100;
constexpr uint32_t MESSAGE_PAPER = 0xFFC0C0C0u, MESSAGE_INK = 0xFF000000u;

// Splits the text at newlines and cuts longer lines hard at MESSAGE_MAX_COLUMNS, without regard to
// words: 250 characters become 100, 100 and 50. Converting to code page 866 first makes one byte
// one character cell, so a line's size is its width in columns. Empty lines inside the text
// survive.
std::vector<std::string> message_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : utf8_to_cp866(text)) {
        if (c == '\n' || line.size() == MESSAGE_MAX_COLUMNS) {
            lines.push_back(line);
            line.clear();
            // A newline is used up here, also when it falls right after a full line, so no extra
            // empty line appears. Any other character that found the line full starts the next
            // one.
            if (c == '\n') continue;
        }
        line += c;
    }
    if (!line.empty()) lines.push_back(line);
    // The text begins with the banner's empty line: the box need not.
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    return lines;
}

// The text drawn black on grey with the 8x14 font, a margin all round.
struct MessagePicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Sizes the picture by the longest line and the number of lines, plus a margin on both sides. With
// cells of 8x14, 10 lines of up to 40 characters take 40 * 8 + 24 = 344 by 10 * 14 + 24 = 164
// pixels.
MessagePicture draw_message(const std::vector<std::string>& lines) {
    const BitmapFont& font = FONT_8X14;
    // Starts at 1 so that the picture has at least one column even when there are no lines.
    size_t columns = 1;
    for (const std::string& line : lines) columns = std::max(columns, line.size());
    MessagePicture picture;
    picture.width = static_cast<int>(columns) * font.cell_width + 2 * MESSAGE_MARGIN;
    picture.height = static_cast<int>(lines.size()) * font.height + 2 * MESSAGE_MARGIN;
    picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, MESSAGE_PAPER);
    // Writes only the ink; the paper was filled in by the assign above.
    const auto draw_char = [&](uint8_t c, int left, int top) {
        for (int y = 0; y < font.height; ++y)
            for (int x = 0; x < font.cell_width; ++x)
                if (font.cell_pixel(c, x, y))
                    picture.pixels[static_cast<size_t>(top + y) * picture.width + left + x] =
                        MESSAGE_INK;
    };
    // The cast to uint8_t matters for the upper half of the code page, such as Cyrillic letters,
    // which would be negative where char is signed.
    for (size_t row = 0; row < lines.size(); ++row)
        for (size_t column = 0; column < lines[row].size(); ++column)
            draw_char(static_cast<uint8_t>(lines[row][column]),
                      MESSAGE_MARGIN + static_cast<int>(column) * font.cell_width,
                      MESSAGE_MARGIN + static_cast<int>(row) * font.height);
    return picture;
}

// Only on a desktop the user looks at: the drivers of the displays the
// environment names, X11 first as SDL itself prefers it; never a driver that
// draws nowhere or takes over a console.
constexpr std::pair<const char*, const char*> DESKTOP_DRIVERS[] = {{"DISPLAY", "x11"},
                                                                   {"WAYLAND_DISPLAY", "wayland"}};
// A variable that is set but empty counts as absent. The returned pointers refer to string
// literals, so they stay valid.
std::vector<const char*> desktop_drivers() {
    std::vector<const char*> drivers;
    for (const auto& [variable, driver] : DESKTOP_DRIVERS) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') drivers.push_back(driver);
    }
    return drivers;
}
// Asks which driver SDL really started, since SDL_VIDEODRIVER in the environment can override the
// hint that open_desktop_video sets.
bool on_desktop_driver() {
    const char* current = SDL_GetCurrentVideoDriver();
    for (const auto& [variable, driver] : DESKTOP_DRIVERS)
        if (current != nullptr && std::strcmp(current, driver) == 0) return true;
    return false;
}

// SDL's video on the first of those drivers that starts (SDL_VIDEODRIVER, when
// the user set it, still wins). Otherwise `why` says what each one answered.
bool open_desktop_video(const std::vector<const char*>& drivers, std::string& why) {
    // On success video is left running and the caller must shut it down; on failure it is not left
    // running by this function.
    for (const char* driver : drivers) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (on_desktop_driver()) return true;
            // The driver's name is read before video is shut down. Trying the next driver would be
            // pointless, as the user's setting overrides that hint as well.
            why += std::string(why.empty() ? "" : "; ") + "SDL_VIDEODRIVER names " +
                   SDL_GetCurrentVideoDriver() + ", not a desktop";
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        why += std::string(why.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
    }
    return false;
}

}  // namespace

// Blocks until the user dismisses the window. Without a desktop in the environment it returns
// silently; when a desktop is named but no window can be made, the reason goes to stderr.
void show_message_window(const std::string& title, const std::string& text) {
    const std::vector<const char*> drivers = desktop_drivers();
    if (drivers.empty()) return;
    // Drawn with the programs' own font in a window of our own: no message box
    // of the desktop is needed (nor its fonts). A signal still ends the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const MessagePicture picture =
        draw_message(message_lines(text + "\n(a key or a click closes this window)"));
    std::string why;
    if (!open_desktop_video(drivers, why)) {
        std::fprintf(stderr, "%s: the message could not be shown in a window: %s\n", title.c_str(),
                     why.c_str());
        return;
    }
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // The chain stops at the first failure and leaves the later pointers null, which is what the
    // clean-up at the end relies on.
    if ((window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   picture.width, picture.height, 0)) != nullptr &&
        (renderer = SDL_CreateRenderer(window, -1, 0)) != nullptr &&
        (texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                     picture.width, picture.height)) != nullptr) {
        // Uploaded once, as the picture never changes.
        SDL_UpdateTexture(texture, nullptr, picture.pixels.data(), picture.width * 4);
        // Until the user closes it, presses a key or clicks it.
        for (bool open = true; open;) {
            // Redrawn on every pass, after an event or at the latest after 200 ms, so a window
            // that was covered gets its contents back.
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 200) == 0) continue;
            open = !(e.type == SDL_QUIT || e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN ||
                     (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE));
        }
    } else {
        std::fprintf(stderr, "%s: the message could not be shown in a window: %s: %s\n",
                     title.c_str(), SDL_GetCurrentVideoDriver(), SDL_GetError());
    }
    // Runs after success and failure alike, and after SDL_GetError has been read for the message.
    // Only the video subsystem is shut down, so other SDL subsystems in use keep running.
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace platform
