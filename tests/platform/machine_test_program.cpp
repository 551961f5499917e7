// A tiny program for the machine's own tests: it logs every input it gets on
// standard output and paints it into the frame buffer, so a script's effect
// can be checked from the outside.
//   echo      VGA screen; keys and mouse events logged; 'q' ends with code 3
//   keys      text mode; key_wait; logs keys with machine time in ms; Esc ends
//   poll      VGA screen; polls key_take without blocking; Esc ends
//   retrace   logs the machine time of three retraces, then ends with 0
//   fonts     VGA screen with Latin and Russian text in the three fonts
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/font.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/mouse.h"
#include "platform/text.h"
#include "platform/video.h"

using namespace platform;

namespace {

void log_key(const KeyStroke& k) {
    std::printf("key %02X %02X %02X t=%llu\n", k.scan_code, k.ascii, k.shift_bits,
                static_cast<unsigned long long>(machine_time_ns() / 1000000));
    std::fflush(stdout);
}

int echo() {
    video_set_mode(VideoMode::vga_640x480x16);
    dac_set(6, DacEntry{32, 32, 32});
    int count = 0;
    for (;;) {
        input_wait();
        while (std::optional<KeyStroke> k = key_take()) {
            log_key(*k);
            put_pixel(count++, 0, static_cast<colour_t>(k->scan_code & 0x0F));
            if (k->ascii == 'q') {
                exit_text_queue("bye");
                exit_text_queue("Выход"_cp866);
                machine_exit(3);
            }
        }
        MouseEvent e;
        while (mouse_take_event(e)) {
            const char* kind = e.kind == MouseEventKind::move    ? "move"
                               : e.kind == MouseEventKind::press ? "press"
                                                                 : "release";
            std::printf("mouse %s %d %d %d\n", kind, e.button, e.x, e.y);
            std::fflush(stdout);
            if (e.kind == MouseEventKind::press) put_pixel(e.x, e.y, 14);
        }
    }
}

int keys() {
    for (;;) {
        KeyStroke k = key_wait();
        log_key(k);
        if (k.scan_code == scan::ESC) return 0;
    }
}

int poll() {
    video_set_mode(VideoMode::vga_640x480x16);
    int x = 0;
    for (;;) {
        // Keeps drawing while it waits, as a capture loop would.
        put_pixel(x % 640, 10 + x / 640 % 400, 12);
        ++x;
        if (std::optional<KeyStroke> k = key_take()) {
            log_key(*k);
            if (k->scan_code == scan::ESC) return 0;
        }
        delay_loop(1000);
    }
}

int retrace() {
    for (int i = 0; i < 3; ++i) {
        wait_retrace();
        std::printf("retrace %llu\n", static_cast<unsigned long long>(machine_time_ns()));
    }
    return 0;
}

void draw_text(const BitmapFont& font, int x, int y, const char* cp866, colour_t colour,
               int zoom = 1) {
    for (; *cp866; ++cp866, x += font.cell_width * zoom) {
        const uint8_t c = static_cast<uint8_t>(*cp866);
        for (int row = 0; row < font.height * zoom; ++row)
            for (int col = 0; col < font.cell_width * zoom; ++col)
                if (font.cell_pixel(c, col / zoom, row / zoom)) put_pixel(x + col, y + row, colour);
    }
}

int fonts() {
    video_set_mode(VideoMode::vga_640x480x16);
    for (int y = 0; y < 480; ++y) hline(0, 639, y, 7);
    const BitmapFont* all[] = {&FONT_8X8, &FONT_8X14, &FONT_9X16};
    int y = 10;
    for (const BitmapFont* f : all) {
        draw_text(*f, 10, y,
                  "Kalvero 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz", 0);
        y += f->height + 4;
        draw_text(*f, 10, y,
                  "Запись Осциллограф Частотомер Ёё АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_cp866, 1);
        y += f->height + 4;
        draw_text(*f, 10, y, "абвгдежзийклмнопрстуфхцчшщъыьэюя ╔═╗║╚╝ ░▒▓█ °∙·√№¤■ ЄєЇїЎў"_cp866,
                  4);
        y += f->height + 12;
    }
    // Every character from 20h, twice the size, to look at the glyphs closely.
    for (const BitmapFont* f : all) {
        for (int line = 0; line < 7; ++line) {
            char row[33] = {};
            for (int i = 0; i < 32; ++i) row[i] = static_cast<char>(0x20 + line * 32 + i);
            draw_text(*f, 10, y, row, 0, 2);
            y += f->height * 2;
        }
        y += 4;
        if (y > 470) break;
    }
    input_wait();
    return 0;
}

int program(int argc, char** argv) {
    std::printf("started\n");
    std::fflush(stdout);
    const char* mode = argc > 1 ? argv[1] : "echo";
    if (std::strcmp(mode, "keys") == 0) return keys();
    if (std::strcmp(mode, "poll") == 0) return poll();
    if (std::strcmp(mode, "retrace") == 0) return retrace();
    if (std::strcmp(mode, "fonts") == 0) return fonts();
    return echo();
}

}  // namespace

int main(int argc, char** argv) {
    machine_run(program, argc, argv);
}
