// Until the machine layer is in the build, the kit's tests link against these
// stand-ins; the machine's own definitions take their place once it is.
#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"

namespace platform {

__attribute__((weak)) void input_wait() {}
__attribute__((weak)) void wait_input_released() {}
__attribute__((weak)) bool input_any_held() {
    return false;
}
__attribute__((weak)) void exit_text_queue(const char*) {}
__attribute__((weak)) void wait_retrace() {}
__attribute__((weak)) [[noreturn]] void machine_exit(int code) {
    std::_Exit(code);
}

}  // namespace platform
