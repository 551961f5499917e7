/*
 * Holds the shared hardware settings and puts their defaults back.
 */
#include "shell/hardware_config.h"

namespace shell {

HardwareConfig hardware_config;

void hardware_config_reset() {
    hardware_config = HardwareConfig{};
}

}  // namespace shell
