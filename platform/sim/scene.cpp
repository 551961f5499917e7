#include "platform/sim/scene.h"

namespace platform {

bool sim_scene_parse(const std::string&, SimScene&, std::string& error) {
    error = "not ready";
    return false;
}
void sim_scenes_release() {}
const std::vector<I2cEvent>& i2c_scene_events() {
    static const std::vector<I2cEvent> events;
    return events;
}
const std::vector<uint8_t>& i2c_scene_table() {
    static const std::vector<uint8_t> table;
    return table;
}

}  // namespace platform
