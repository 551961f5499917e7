#pragma once
// What the view's tests share: a clean kit on a fresh screen with the kit's
// injected event queue, virtual machine time (the scrolls wait for retraces),
// the default settings, a channel count, every channel enabled, and a sample
// buffer of the test's own.
#include <gtest/gtest.h>

#include <vector>

#include "../kit/kit_fixture.h"
#include "acquire/acquire.h"
#include "core/core_state.h"
#include "core/hardware_config.h"
#include "core/settings.h"
#include "kit/kit.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "view/view.h"

namespace view_test {

using kit_test::click;
using kit_test::key;
using kit_test::move;
using kit_test::press;
using kit_test::probe;
using kit_test::px;
using kit_test::release;
using kit_test::run_queue;

class ViewTest : public kit_test::KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        platform::clock_init(true);
        core::hardware_config_reset();
        core::settings_set_defaults();
        acquire::acquire_reset();
        view::view_reset();
        buffer.assign(core::SAMPLE_BUFFER_BYTES, 0);
        core::core_state.sample_buffer = buffer.data();
        set_channels(4);
    }
    void TearDown() override {
        core::core_state.sample_buffer = nullptr;
        view::view_reset();
        acquire::acquire_reset();
        KitTest::TearDown();
    }
    void set_channels(int n) {
        core::hardware_config.channel_count = static_cast<uint8_t>(n);
        core::settings.channel_mask = 0xFF;
        acquire::unpack_channel_mask();
    }
    // Both windows as start-up builds them, strips drawn once.
    void build_windows() {
        view::build_channel_window();
        view::build_waveform_window();
        view::on_position_changed();
    }
    // A recording whose length (last change) is `length`: channel A toggles
    // every 10 samples before it, then stays high from `length` on.
    void fill_recording(uint16_t length) {
        for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>((i / 10) & 1);
        buffer[length - 1] = 0;
        for (int i = length; i < view::SAMPLE_COUNT; ++i) buffer[i] = 1;
    }
    std::vector<uint8_t> buffer;
};

}  // namespace view_test
