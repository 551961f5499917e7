#include "platform/machine.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/ports.h"
#include "platform/printable_text.h"
#include "platform/privileges.h"
#include "platform/screenshot.h"
#include "platform/script.h"
#include "platform/sim_backend.h"
#include "platform/startup_report.h"
#include "platform/text.h"
#include "platform/video.h"

namespace platform {

namespace {

constexpr int MAX_EXIT_TEXTS = 15;
constexpr int EXIT_TEXT_CHARS = 77;
// How long `end` lets a busy program finish what it is doing (real time)
// before the machine is switched off under it.
constexpr auto END_GRACE = std::chrono::seconds(3);

// How often the script looks whether a busy program has reached its hold
// point (the hold is kept by the clock, which does not signal the machine).
constexpr auto HOLD_POLL = std::chrono::microseconds(100);

enum class WaitKind : uint8_t { none, input, key, released };

struct MachineState {
    std::mutex mutex;
    std::condition_variable changed;  // input arrived, the program waits, or it ends
    bool running = false;             // machine_run has started the program
    bool window = false;
    WaitKind waiting = WaitKind::none;
    // Written under the mutex; read without it by the script's loops.
    std::atomic<bool> exit_requested{false};
    bool power_off = false;  // `end`: no exit texts
    int exit_code = 0;
    char exit_texts[MAX_EXIT_TEXTS][EXIT_TEXT_CHARS + 1] = {};
    int exit_text_count = 0;
    std::vector<ScriptCommand> script;
};
MachineState machine;

bool input_pending() {
    return keyboard_queue_count() > 0 || mouse_event_waiting();
}

// The program is idle when it is blocked in a wait that nothing queued yet
// can end: every event fed so far has been taken.
bool program_idle_locked() {
    switch (machine.waiting) {
        case WaitKind::input:
            return !input_pending();
        case WaitKind::key:
            return keyboard_queue_count() == 0;
        case WaitKind::released:
            // Idle only while something is still held: once all is let go the
            // program is about to go on, and input fed now could be swept away
            // with the click it waits out.
            return keyboard_any_held() || mouse_buttons_held() != 0;
        case WaitKind::none:
            return false;
    }
    return false;
}

// --- stopping the program thread ---
//
// At switch-off the program may be anywhere, even inside a capture loop that
// reads a device. Before its ports are closed it is stopped where it stands,
// as a halt would stop the processor: a signal parks it in its handler. Only
// what is async-signal-safe happens after that (closing the devices, _exit),
// since the thread may have stopped holding any lock of the process.

constexpr int HALT_SIGNAL = SIGUSR2;
// How long switch-off waits for the program thread to stop (real time). A
// thread that does not stop in time keeps its ports: the kernel closes them
// at _exit.
constexpr auto HALT_WAIT = std::chrono::seconds(1);

std::atomic<bool> program_thread_started{false};
pthread_t program_thread{};
std::atomic<bool> program_halted{false};

extern "C" void park_program_thread(int) {
    program_halted.store(true, std::memory_order_release);
    for (;;) pause();
}

bool halt_program_thread() {
    if (!program_thread_started.load(std::memory_order_acquire)) return true;
    if (pthread_kill(program_thread, HALT_SIGNAL) != 0) return false;
    const auto limit = std::chrono::steady_clock::now() + HALT_WAIT;
    while (!program_halted.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

[[noreturn]] void switch_off(int code, bool print_texts) {
    if (machine.window) window_close();
    video.mode.store(VideoMode::text, std::memory_order_release);
    if (print_texts) {
        std::lock_guard lock(machine.mutex);
        for (int i = 0; i < machine.exit_text_count; ++i) {
            std::string line = cp866_to_utf8(machine.exit_texts[i]);
            std::fputs(line.c_str(), stdout);
            std::fputc('\n', stdout);
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    startup_report_ended(code);
    if (machine.window) window_close_all();
    // The program thread is stopped before anything it uses is torn down;
    // nothing of it is to be unwound.
    if (halt_program_thread()) ports_close_devices();
    _exit(code);
}

void request_exit(int code, bool power_off) {
    std::lock_guard lock(machine.mutex);
    if (machine.exit_requested) return;
    machine.exit_requested = true;
    machine.exit_code = code;
    machine.power_off = power_off;
    machine.changed.notify_all();
}

// --- the script, on its own thread ---

// The machine time the script stands at: where the last command acted or the
// last `sleep` ended. A `sleep` counts from here, not from the moment the
// script thread happens to read the clock (by then a program woken by the
// last input may have run on by any amount). Script thread only.
machine_ns_t script_clock = 0;

// Waits until the program is idle; false when it ended meanwhile. A program
// the script holds at a moment of machine time goes on first.
bool wait_idle() {
    clock_release_hold();
    std::unique_lock lock(machine.mutex);
    machine.changed.wait(lock, [] { return machine.exit_requested || program_idle_locked(); });
    script_clock = machine_time_ns();
    return !machine.exit_requested;
}

bool wait_idle_for(std::chrono::steady_clock::duration limit) {
    clock_release_hold();
    std::unique_lock lock(machine.mutex);
    machine.changed.wait_for(lock, limit,
                             [] { return machine.exit_requested || program_idle_locked(); });
    return !machine.exit_requested;
}

// In virtual time, waits until a held program stands still (idle, or stopped
// at the hold point), so that a `now` command sees the same moment however
// the threads were scheduled. A program running with no hold goes on.
void wait_still() {
    if (!clock_is_virtual() || clock_state.hold_ns.load(std::memory_order_acquire) == CLOCK_NO_HOLD)
        return;
    std::unique_lock lock(machine.mutex);
    while (!machine.exit_requested && !program_idle_locked() && !clock_program_held())
        machine.changed.wait_for(lock, HOLD_POLL);
}

// Input is about to be given at the moment the program stands at. In
// virtual time the program is held there, so that it stops at its first
// piece of work after taking the input, until the script's next command says
// how far it may run.
void pin_input_moment() {
    script_clock = machine_time_ns();
    if (clock_is_virtual()) clock_hold_at(script_clock);
}

// Lets machine time reach `target`: a busy program moves it on by itself and
// is held there, so that the `now` commands after it act at exactly that
// moment; an idle one is carried forward (its ticks run here, as interrupts
// would) and goes on freely when input comes.
void run_machine_until(machine_ns_t target) {
    // The next `sleep` counts from here, in either clock: without this a
    // second sleep in real time would find its target already passed.
    script_clock = target;
    if (!clock_is_virtual()) {
        // sleep_for may wake early on some systems: only the clock says when
        // the target is reached.
        for (machine_ns_t now = machine_time_ns(); now < target && !machine.exit_requested;
             now = machine_time_ns())
            std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
        return;
    }
    clock_hold_at(target);
    std::unique_lock lock(machine.mutex);
    // Held at this hold, not still at the last one: time has reached the target.
    while (!machine.exit_requested && !(clock_program_held() && machine_time_ns() >= target)) {
        if (program_idle_locked()) {
            lock.unlock();
            clock_release_hold();
            clock_advance_to(target);
            return;
        }
        machine.changed.wait_for(lock, HOLD_POLL);
    }
}

void press_modifiers(uint8_t mods, bool down) {
    const uint8_t keys[] = {scan::LEFT_SHIFT, scan::RIGHT_SHIFT, scan::CTRL, scan::ALT};
    const uint8_t bits[] = {SCRIPT_MOD_SHIFT, SCRIPT_MOD_RSHIFT, SCRIPT_MOD_CTRL, SCRIPT_MOD_ALT};
    for (int i = 0; i < 4; ++i) {
        if (!(mods & bits[i])) continue;
        if (down)
            keyboard_hw_press(keys[i], machine_time_ns());
        else
            keyboard_hw_release(keys[i]);
    }
}

void run_command(const ScriptCommand& c) {
    // Before input: the program idle (or, with `now`, standing still), and
    // the moment pinned.
    auto ready = [&] {
        if (c.now)
            wait_still();
        else if (!wait_idle())
            return false;
        pin_input_moment();
        return true;
    };
    // Before a screenshot: the same, with no input to pin.
    auto settled = [&] {
        if (!c.now) return wait_idle();
        wait_still();
        return true;
    };
    switch (c.op) {
        case ScriptOp::idle:
            wait_idle();
            break;
        case ScriptOp::sleep:
            run_machine_until(script_clock + static_cast<machine_ns_t>(c.ms) * 1000000ull);
            break;
        case ScriptOp::move:
            if (ready()) mouse_hw_move(c.x, c.y);
            break;
        case ScriptOp::down:
        case ScriptOp::up:
            if (ready()) mouse_hw_button(c.button, c.op == ScriptOp::down);
            break;
        case ScriptOp::click:
            if (!ready()) break;
            mouse_hw_move(c.x, c.y);
            mouse_hw_button(c.button, true);
            mouse_hw_button(c.button, false);
            break;
        case ScriptOp::key:
            if (!ready()) break;
            press_modifiers(c.modifiers, true);
            keyboard_hw_press(c.scan_code, machine_time_ns());
            keyboard_hw_release(c.scan_code);
            press_modifiers(c.modifiers, false);
            break;
        case ScriptOp::hold: {
            if (!ready()) break;
            press_modifiers(c.modifiers, true);
            const machine_ns_t start = script_clock;
            const machine_ns_t until = start + static_cast<machine_ns_t>(c.ms) * 1000000ull;
            keyboard_hw_press(c.scan_code, start);
            for (;;) {
                std::optional<machine_ns_t> next = keyboard_next_repeat_ns();
                if (!next || *next > until) break;
                run_machine_until(*next);
                if (machine.exit_requested) return;
                keyboard_hw_typematic(machine_time_ns());
            }
            run_machine_until(until);
            keyboard_hw_release(c.scan_code);
            press_modifiers(c.modifiers, false);
            break;
        }
        case ScriptOp::type: {
            const std::string text = utf8_to_cp866(c.text);
            for (size_t i = 0; i < text.size(); ++i) {
                // Each character waits for the program; with `now`, only the first.
                if ((i == 0 || !c.now) && !ready()) return;
                const uint8_t b = static_cast<uint8_t>(text[i]);
                TypedKey k = script_key_for_character(b);
                if (k.scan_code == 0) {
                    keyboard_hw_push(KeyStroke{0, b, keyboard_shift_bits()});
                    continue;
                }
                if (k.shifted) keyboard_hw_press(scan::LEFT_SHIFT, machine_time_ns());
                keyboard_hw_press(k.scan_code, machine_time_ns());
                keyboard_hw_release(k.scan_code);
                if (k.shifted) keyboard_hw_release(scan::LEFT_SHIFT);
            }
            break;
        }
        case ScriptOp::shot: {
            if (!settled()) break;
            std::string error;
            if (!screenshot_write(c.text, error))
                std::fprintf(stderr, "script line %d: %s\n", c.line, error.c_str());
            break;
        }
        case ScriptOp::end:
            if (!c.now) wait_idle_for(END_GRACE);
            request_exit(0, true);
            break;
    }
}

void script_thread_main() {
    for (const ScriptCommand& c : machine.script) {
        if (machine.exit_requested) return;
        // Only `now` commands act on a program held by the last `sleep`.
        if (!c.now && c.op != ScriptOp::sleep) clock_release_hold();
        run_command(c);
    }
    // A script that runs out switches the machine off, as `end` does.
    wait_idle_for(END_GRACE);
    request_exit(0, true);
}

[[noreturn]] void fail_start(int code, const std::string& message, FILE* stream) {
    std::fprintf(stream, "%s\n", message.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    startup_report_ended(code);
    _exit(code);
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string(fallback);
}

std::string program_title(const char* argv0) {
    std::string name = argv0 ? argv0 : "machine";
    size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (!name.empty())
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

}  // namespace

void machine_input_changed() {
    std::lock_guard lock(machine.mutex);
    machine.changed.notify_all();
}

void exit_text_queue(const char* cp866_text) {
    std::lock_guard lock(machine.mutex);
    if (machine.exit_text_count >= MAX_EXIT_TEXTS || !cp866_text) return;
    char* slot = machine.exit_texts[machine.exit_text_count++];
    std::strncpy(slot, cp866_text, EXIT_TEXT_CHARS);
    slot[EXIT_TEXT_CHARS] = '\0';
}

[[noreturn]] void machine_exit(int code) {
    if (!machine.running) switch_off(code, true);  // no machine around it (tests)
    request_exit(code, false);
    std::unique_lock lock(machine.mutex);
    // The hardware thread takes it from here; this thread just stops.
    for (;;) machine.changed.wait(lock);
}

void input_wait() {
    std::unique_lock lock(machine.mutex);
    while (!input_pending()) {
        machine.waiting = WaitKind::input;
        machine.changed.notify_all();
        machine.changed.wait(lock);
    }
    machine.waiting = WaitKind::none;
}

KeyStroke key_wait() {
    for (;;) {
        if (std::optional<KeyStroke> k = key_take()) return *k;
        std::unique_lock lock(machine.mutex);
        while (keyboard_queue_count() == 0) {
            machine.waiting = WaitKind::key;
            machine.changed.notify_all();
            machine.changed.wait(lock);
        }
        machine.waiting = WaitKind::none;
    }
}

bool input_any_held() {
    return keyboard_any_held() || mouse_buttons_held() != 0;
}

void wait_input_released() {
    std::unique_lock lock(machine.mutex);
    while (keyboard_any_held() || mouse_buttons_held() != 0) {
        machine.waiting = WaitKind::released;
        machine.changed.notify_all();
        machine.changed.wait(lock);
    }
    machine.waiting = WaitKind::none;
}

void wait_retrace() {
    if (clock_is_virtual() || !machine.window) {
        // A 60 Hz grid of machine time: to the start of the next retrace, then its end.
        machine_ns_t now = machine_time_ns();
        machine_ns_t start = (now / RETRACE_PERIOD_NS + 1) * RETRACE_PERIOD_NS;
        clock_advance_to(start + RETRACE_LENGTH_NS);
        return;
    }
    // In a window the retrace is the display's own refresh.
    uint64_t seen = window_frames();
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (window_frames() == seen && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
}

[[noreturn]] void machine_run(ProgramMain program, int argc, char** argv) {
    // Started set-uid or set-gid: the borrowed identity goes before any
    // variable or file is read.
    {
        std::string error;
        if (!drop_borrowed_privileges(error)) fail_start(1, error, stderr);
    }
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, which the
    // programs report as a write error; the signal would end them instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // The halt is meant for the program thread only: every thread inherits a
    // mask that blocks it, and the program thread unblocks it for itself.
    sigset_t halt_only;
    sigemptyset(&halt_only);
    sigaddset(&halt_only, HALT_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &halt_only, nullptr);
    {
        struct sigaction halt {};
        halt.sa_handler = park_program_thread;
        sigemptyset(&halt.sa_mask);
        sigaction(HALT_SIGNAL, &halt, nullptr);
    }
    const std::string video_var = env_or("LA_VIDEO", "window");
    // Started from a launcher, a start that fails is also shown in a window.
    startup_report_begin(video_var != "headless", std::getenv("LA_SCRIPT") != nullptr,
                         program_title(argc > 0 ? argv[0] : nullptr), show_message_window);
    if (video_var != "headless" && video_var != "window")
        fail_start(1,
                   "LA_VIDEO must be \"headless\" or \"window\", not \"" +
                       printable_text(video_var) + "\"",
                   stdout);
    const std::string clock_var = env_or("LA_CLOCK", "real");
    if (clock_var != "virtual" && clock_var != "real")
        fail_start(
            1,
            "LA_CLOCK must be \"virtual\" or \"real\", not \"" + printable_text(clock_var) + "\"",
            stdout);
    // Without LA_SCALE the window takes the largest scale that fits the display.
    const char* scale_text = std::getenv("LA_SCALE");
    const std::string scale_var = scale_text != nullptr ? scale_text : "";
    int scale = 0;
    if (!scale_var.empty()) {
        scale = std::atoi(scale_var.c_str());
        if (scale < 1 || scale > WINDOW_SCALE_MAX ||
            scale_var.find_first_not_of("0123456789") != std::string::npos)
            fail_start(1,
                       "LA_SCALE must be a whole number from 1 to 8, not \"" +
                           printable_text(scale_var) + "\"",
                       stdout);
    }

    if (const char* script_path = std::getenv("LA_SCRIPT")) {
        std::stringstream text;
        {
            // Under sudo the script is read as the user who ran it would read it.
            const SudoUserRights as_user;
            std::ifstream in(script_path, std::ios::binary);
            if (!in) fail_start(2, "cannot read the script " + printable_text(script_path), stderr);
            text << in.rdbuf();
        }
        std::string error;
        if (!script_parse(text.str(), machine.script, error))
            fail_start(2, printable_text(script_path) + ": " + error, stderr);
        if (machine.script.empty()) {
            ScriptCommand end_command;
            end_command.op = ScriptOp::end;
            machine.script.push_back(end_command);
        }
    }

    clock_init(clock_var == "virtual");
    // A simulated probe read in real time takes as long as a real port's read.
    sim_backend_settings.real_read_cost_ns = PORT_READ_COST_NS;
    std::string error;
    if (!bios_init_from_environment(error)) fail_start(1, error, stdout);
    keyboard_reset();
    mouse_hw_reset();
    video.mode.store(VideoMode::text, std::memory_order_release);

    machine.window = video_var == "window";
    if (machine.window) {
        WindowOptions options;
        options.scale = scale;
        options.title = program_title(argc > 0 ? argv[0] : nullptr);
        options.takes_input = machine.script.empty();
        if (!window_open(options, error)) fail_start(1, error, stdout);
    }

    machine.running = true;
    // Under a script in virtual time the program waits at its first piece of
    // work for the script's first command, so that its time starts with the
    // script's and not with however far it ran before the script thread did.
    if (!machine.script.empty() && clock_is_virtual()) clock_hold_at(0);
    std::thread cpu([program, argc, argv, halt_only] {
        pthread_sigmask(SIG_UNBLOCK, &halt_only, nullptr);
        clock_mark_program_thread();
        machine_exit(program(argc, argv));
    });
    program_thread = cpu.native_handle();
    program_thread_started.store(true, std::memory_order_release);
    cpu.detach();
    if (!machine.script.empty()) std::thread(script_thread_main).detach();

    for (;;) {
        if (machine.window) {
            if (!window_frame()) request_exit(0, false);  // the user closed the window
        } else {
            std::unique_lock lock(machine.mutex);
            machine.changed.wait_for(lock, std::chrono::milliseconds(50),
                                     [] { return machine.exit_requested.load(); });
        }
        bool stop = false;
        {
            std::lock_guard lock(machine.mutex);
            stop = machine.exit_requested;
        }
        if (stop) switch_off(machine.exit_code, !machine.power_off);
    }
}

}  // namespace platform
