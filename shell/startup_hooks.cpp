#include "shell/startup_hooks.h"

namespace shell::hooks {

void unpack_channel_mask() {}
void detect_windows_host() {}
void probe_power_and_calibrate() {}

void build_menus() {}
void add_menu_bar_entries() {}
void build_command_panel() {}

void build_view_windows() {}
void show_start_position() {}

void new_command() {}
void load_command_line_capture(const char* /*file_name*/) {}

void message_box(const char* /*cp866_text*/) {}
int confirm_box(const char* /*cp866_title*/, const char* /*cp866_question*/) {
    return 0;
}

}  // namespace shell::hooks
