/*
 * Carries out each start-up hook by calling acquire, shell or view, mostly with one call that
 * passes arguments and answer through unchanged. Two hooks also fix an order: the probe is powered
 * before the rate is measured, and view_start is 0 before the windows are built.
 */
#include "shell/startup_hooks.h"

#include "acquire/acquire.h"
#include "shell/dialogs.h"
#include "shell/file_commands.h"
#include "shell/menus.h"
#include "shell/panel.h"
#include "view/view.h"

namespace shell::hooks {

void unpack_channel_mask() {
    acquire::unpack_channel_mask();
}
void detect_windows_host() {
    acquire::identify_host();
}
void probe_power_and_calibrate() {
    acquire::probe_power_on();
    acquire::calibrate_max_rate();
}

void build_menus() {
    // The shell:: prefix is needed here and below: the bare name would find this hook first, which
    // would then call itself.
    shell::build_menus();
}
void add_menu_bar_entries() {
    shell::add_menu_bar_entries();
}
void build_command_panel() {
    shell::build_command_panel();
}

void build_view_windows() {
    view::view_state.view_start = 0;
    view::build_channel_window();
    view::build_waveform_window();
}
void show_start_position() {
    view::on_position_changed();
}

void new_command() {
    shell::new_command();
}
void load_command_line_capture(const char* file_name) {
    shell::load_command_line_capture(file_name);
}

void message_box(const char* cp866_text) {
    shell::message_box(cp866_text);
}
int confirm_box(const char* cp866_title, const char* cp866_question) {
    return shell::confirm_box(cp866_title, cp866_question);
}

}  // namespace shell::hooks
