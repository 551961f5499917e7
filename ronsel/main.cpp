// Ronsel: the stand-alone four-line parallel-port probe.
#include "platform/machine.h"
#include "platform/privileges.h"
#include "platform/video.h"
#include "ronsel/ronsel.h"

namespace {

// Ronsel takes no arguments.
int ronsel_main(int, char**) {
    // Ronsel reads no raw port: root under sudo is given up before it starts.
    platform::give_up_root_or_exit();
    const int code = ronsel::ronsel_program();
    platform::video_set_mode(platform::VideoMode::text);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    platform::machine_run(ronsel_main, argc, argv);
}
