// A tiny program for the machine's own tests: it logs every input it gets on
// standard output and paints it into the frame buffer, so a script's effect
// can be checked from the outside.
//   echo      VGA screen; keys and mouse events logged; 'q' ends with code 3
//   keys      text mode; key_wait; logs keys with machine time in ms; Esc ends
//   poll      VGA screen; polls key_take without blocking; Esc ends
//   retrace   logs the machine time of three retraces, then ends with 0
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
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
        put_pixel(x++ % 640, 10, 12);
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

int program(int argc, char** argv) {
    std::printf("started\n");
    std::fflush(stdout);
    const char* mode = argc > 1 ? argv[1] : "echo";
    if (std::strcmp(mode, "keys") == 0) return keys();
    if (std::strcmp(mode, "poll") == 0) return poll();
    if (std::strcmp(mode, "retrace") == 0) return retrace();
    return echo();
}

}  // namespace

int main(int argc, char** argv) {
    machine_run(program, argc, argv);
}
