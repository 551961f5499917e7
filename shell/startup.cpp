#include "shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acquire/acquire.h"
#include "core/config_places.h"
#include "core/file_replace.h"
#include "core/hardware_config.h"
#include "core/paths.h"
#include "core/settings.h"
#include "decode/protocol_table.h"
#include "kit/event.h"
#include "kit/exit.h"
#include "kit/frame.h"
#include "kit/graphics.h"
#include "kit/look.h"
#include "kit/menu.h"
#include "kit/pointer.h"
#include "kit/session.h"
#include "platform/clock.h"
#include "platform/privileges.h"
#include "platform/startup_report.h"
#include "platform/text.h"
#include "shell/annotations.h"
#include "shell/decode_command.h"
#include "shell/dialogs.h"
#include "shell/event_jump.h"
#include "shell/exits.h"
#include "shell/file_commands.h"
#include "shell/info.h"
#include "shell/logo.h"
#include "shell/menus.h"
#include "shell/panel.h"
#include "shell/port_setup.h"
#include "shell/record_command.h"
#include "shell/shell_state.h"
#include "shell/window_commands.h"
#include "view/view.h"

namespace shell {

using platform::operator""_cp866;

namespace {

constexpr char GRAPHICS_MODE[] = "VGA640x480x16";
constexpr uint32_t KIT_FIRST_HEAP_BLOCK_BYTES = 64000;
constexpr int MENU_BAR_HEIGHT = 18;  // with the 9x16 menu font
constexpr int MENU_BAR_FIRST_X = 24;
constexpr kit::Rect CLOSE_BUTTON_RECT{621, 2, 637, 16};
constexpr int CLOSE_BUTTON_INSET = 4;
constexpr kit::Rect POINTER_CONFINEMENT{0, 0, 626, 478};

void set_window_look() {
    kit::set_window_defaults(kit::WINDOW_LOOK);
}

void set_menu_look() {
    kit::set_menu_look(kit::MENU_LOOK);
    kit::confine_pointer(POINTER_CONFINEMENT);
}

void open_menu_bar() {
    kit::set_save_under(false);
    kit::menu_bar_open(0, 0, 639, MENU_BAR_HEIGHT, kit::FontId::f9x16, MENU_BAR_FIRST_X);
    add_menu_bar_entries();
    kit::menu_bar_add_close_button(CLOSE_BUTTON_RECT, CLOSE_BUTTON_INSET, exit_command);
    define_alt_x_exit();
}

// After "Port not found" (the device and why are already on standard error):
// where to look next, and how to try the program without a probe.
void show_the_way_to_a_port() {
    const std::string name = program_invocation_short_name;
    platform::startup_report_note(name +
                                  ": \"kvtool ports\" lists the ports of this machine and the "
                                  "kalvero.cfg line for each");
    platform::startup_report_note(name +
                                  ": without a probe, start \"Kalvero (simulated probe)\" from "
                                  "the desktop menu, or run: LA_LPT1=sim:demo kalvero");
}

bool is_option(const char* argument) {
    // On this system "/" begins a path, so only "-" marks an option.
    return argument[0] == '-';
}

// Whether the command line names a capture to load (what handle_arguments
// will open): the program is then of use without its probe.
bool names_a_capture(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!is_option(argv[i])) return true;
    return false;
}

}  // namespace

void check_graphics_start(kit::StartResult result) {
    switch (result) {
        case kit::StartResult::ok:
            return;
        case kit::StartResult::no_mouse:
            // The screen is already in graphics; the text comes after it is gone.
            kit::exit_text_add("No mouse!");
            kit::kit_exit(EXIT_CODE_OK);
        case kit::StartResult::unknown_mode:
            break;
    }
    kit::kit_fatal("Graphics mode VGA640x480x16 cannot be started", EXIT_CODE_ERROR);
}

void take_program_path(const char* argv0) {
    const std::string program = core::program_path_of(argv0);
    const char* path = program.c_str();
    if (!core::copy_path(core::core_state.program_path, path) ||
        !core::copy_path(core::core_state.settings_path, path) ||
        core::replace_extension(core::core_state.settings_path, ".dat") != core::REPLACE_DONE) {
        core::core_state.program_path[0] = '\0';
        core::core_state.settings_path[0] = '\0';
    }
}

void fill_directory_mask() {
    constexpr char MASK[] = "/*.*";
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
    // The root directory gives "/*.*", not "//*.*".
    const size_t length = std::strcmp(cwd, "/") == 0 ? 0 : std::strlen(cwd);
    if (cwd[0] == '/' && length + sizeof MASK <= core::PATH_BUFFER_BYTES) {
        std::memcpy(shell_state.directory_mask, cwd, length);
        std::memcpy(shell_state.directory_mask + length, MASK, sizeof MASK);
    } else {
        core::copy_path(shell_state.directory_mask, "*.*");
    }
}

void handle_arguments(int argc, char** argv) {
    bool file_seen = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (is_option(argument)) {
            message_box("Опция неизвестна"_cp866);
            continue;
        }
        if (file_seen) continue;
        file_seen = true;
        // A name longer than its buffer is refused like one that cannot be opened.
        // Only a regular file: not a directory, nor a named pipe to wait on.
        const int fd = core::copy_path(shell_state.current_file_name, argument)
                           ? core::open_regular_file(shell_state.current_file_name)
                           : -1;
        if (fd >= 0) ::close(fd);
        if (fd < 0) {
            message_box("Невозможно открыть файл"_cp866);
            return;
        }
        load_command_line_capture(shell_state.current_file_name);
    }
}

int kalvero_main(int argc, char** argv) {
    std::printf("\n%s\n", BANNER);

    take_program_path(argc > 0 ? argv[0] : nullptr);

    // The hardware is configured before anything touches it. Under sudo,
    // kalvero.cfg (and the folder kalvero.dat goes in) as the user who ran it.
    // A capture to open (a file opened from the desktop on a PC without the
    // probe's port) needs no probe: then the texts of a configuration that
    // fails are only warnings, and the program goes on as a viewer.
    const bool viewer_possible = names_a_capture(argc, argv);
    std::FILE* const config_messages = viewer_possible ? stderr : stdout;
    core::hardware_config_messages_to(config_messages);
    note_unread_port_variables();
    bool ports_ready = false;
    {
        const platform::SudoUserRights as_user;
        ports_ready = core::read_hardware_config() == 0;
        if (!ports_ready && core::hardware_config_port_missing()) show_the_way_to_a_port();
    }
    ports_ready = ports_ready && open_configured_ports(config_messages) == 0;
    core::hardware_config_messages_to(nullptr);
    if (!ports_ready) {
        if (!viewer_possible) return EXIT_CODE_ERROR;
        const platform::SudoUserRights as_user;
        start_without_probe();
    }
    // Root under sudo was needed for the raw ports' permissions only: given up
    // before kalvero.dat, the screen or anything else is touched.
    platform::give_up_root_or_exit();

    // The settings before the controls that show them, and the protocols
    // before the settings: they give the range of the protocol kept.
    decode::use_protocols();
    core::settings_load();
    load_decode_options();
    start_annotations();
    acquire::unpack_channel_mask();
    acquire::acquire_state.stop_button = right_button_stop();
    shell_state.auto_decode = [] { decode_command(); };

    core::core_state.sample_buffer =
        static_cast<uint8_t*>(std::calloc(core::SAMPLE_BUFFER_BYTES, 1));
    if (core::core_state.sample_buffer == nullptr) {
        std::printf("No free memory!\n");
        return EXIT_CODE_ERROR;
    }

    acquire::identify_host();
    platform::delay_ms(10);
    if (!shell_state.without_probe) {
        acquire::probe_power_on();
        acquire::calibrate_max_rate();
    }
    compute_strip_geometry(core::hardware_config.channel_count);
    std::fflush(stdout);

    // The screen before anything that draws.
    check_graphics_start(kit::graphics_start(GRAPHICS_MODE, KIT_FIRST_HEAP_BLOCK_BYTES));
    kit::set_palette(6, 35, 35, 35);
    kit::set_viewport(0, 0, 639, 479, true);
    set_window_look();
    set_menu_look();
    build_menus();
    open_menu_bar();

    kit::pointer_hide();
    view::view_state.view_start = 0;
    view::build_channel_window();
    view::build_waveform_window();
    define_window_keys();
    view::window_band_state.time_text = info_time_text;
    define_event_keys();
    open_logo_window();
    build_command_panel();
    // The permanent frames are built; what "Новый" may open from here on (the
    // log viewer of the automatic decode, an error box) passes again and must
    // give back the screen below it when it closes.
    kit::set_save_under(true);
    new_command();
    kit::pointer_show();

    fill_directory_mask();
    handle_arguments(argc, argv);

    view::on_position_changed();
    kit::set_pointer_shape(platform::PointerShape::arrow);
    kit::event_loop_run();
    // Only an injected input source runs out; the machine's never does.
    kit::kit_exit(EXIT_CODE_OK);
}

}  // namespace shell
