#pragma once
// A simulated scene as a recording at time/div 0 takes it: one sample a
// microsecond, from machine time 0. Empty, with the reason in `error`, for a
// scene that does not parse.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/scene.h"

namespace test_support {

inline std::vector<uint8_t> scene_samples(const std::string& scene_text, size_t count,
                                          std::string& error) {
    platform::SimScene scene;
    if (!platform::sim_scene_parse(scene_text, scene, error)) return {};
    std::vector<uint8_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = platform::sim_scene_bits(scene, i * 1000, 0);
    return samples;
}

}  // namespace test_support
