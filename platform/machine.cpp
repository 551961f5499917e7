#include "platform/machine.h"

#include <condition_variable>
#include <mutex>

namespace platform {

namespace {
std::mutex input_mutex;
std::condition_variable input_cv;
uint64_t input_generation = 0;
}  // namespace

void machine_input_changed() {
    {
        std::lock_guard lock(input_mutex);
        ++input_generation;
    }
    input_cv.notify_all();
}

}  // namespace platform
