// Ronsel: the stand-alone four-line parallel-port probe.
#include "platform/machine.h"
#include "platform/video.h"
#include "ronsel/ronsel.h"

namespace {

// Ronsel takes no arguments.
int ronsel_main(int, char**) {
    const int code = ronsel::ronsel_program();
    platform::video_set_mode(platform::VideoMode::text);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    platform::machine_run(ronsel_main, argc, argv);
}
