// The gallery as a program of its own, for scripted headless runs.
#include <cstdlib>

#include "gallery.h"
#include "platform/machine.h"

namespace {

int gallery_main(int argc, char** argv) {
    if (kit::graphics_start("VGA640x480x16") != kit::StartResult::ok) {
        kit::kit_fatal("Graphics mode VGA640x480x16 cannot be started", 1);
    }
    gallery::build(argc > 1 ? argv[1] : "");
    kit::event_loop_run();
    kit::kit_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    platform::machine_run(gallery_main, argc, argv);
}
