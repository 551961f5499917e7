/*
 * Checks that the record length is the index where the buffer's final level begins, or the whole
 * buffer in editor mode. The fixture supplies a zeroed buffer for each test, and a hook notes
 * whether saving a block is offered.
 */
#include <gtest/gtest.h>

#include "view_fixture.h"

namespace view_test {
namespace {

class RecordLengthTest : public ViewTest {};

struct ChangeCase {
    const char* name;
    int from;  // samples from here on are set to `value`
    uint8_t value;
    uint16_t expected;
};

TEST_F(RecordLengthTest, LastChangeIsTheIndexWhereTheFinalLevelBegins) {
    const ChangeCase cases[] = {
        {"all equal", 60000, 0, 0},
        {"only the last sample differs", 59999, 1, 59999},
        {"a change at 1000", 1000, 0x10, 1000},  // bits 4-7 count as well
        {"the second sample differs", 1, 3, 1},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(buffer.begin(), buffer.end(), 0);
        for (int i = c.from; i < view::SAMPLE_COUNT; ++i) buffer[i] = c.value;
        buffer[core::SAMPLE_COUNT] = 0x55;  // the guard byte and the slack are not samples
        buffer[core::SAMPLE_COUNT + 100] = 0xAA;
        EXPECT_EQ(view::find_last_change(), c.expected);
    }
}

// Globals, because the plain hook function below has no access to the fixture.
bool offered = false;
int hook_calls = 0;
void note_save_block(bool active) {
    offered = active;
    ++hook_calls;
}

TEST_F(RecordLengthTest, LengthFollowsTheDataOrTheEditorAndOffersSaveBlock) {
    view::view_state.save_block_hook = note_save_block;
    hook_calls = 0;
    // The hook must run for an empty record too: `offered` starts out false, so only the final
    // count of 3 proves this call reached it.
    EXPECT_EQ(view::update_record_length(), 0);
    EXPECT_EQ(view::view_state.record_length, 0);
    EXPECT_FALSE(offered);

    view::view_state.editor_mode = 1;
    EXPECT_EQ(view::update_record_length(), 60000);
    EXPECT_TRUE(offered);

    view::view_state.editor_mode = 0;
    // Sample 999 would be high, as (999 / 10) & 1 = 1, and would join the high tail;
    // fill_recording clears it so that the last change falls exactly at 1000.
    fill_recording(1000);
    EXPECT_EQ(view::update_record_length(), 1000);
    EXPECT_TRUE(offered);
    EXPECT_EQ(hook_calls, 3);
}

TEST_F(RecordLengthTest, NoBufferMeansNothingRecorded) {
    core::core_state.sample_buffer = nullptr;
    EXPECT_EQ(view::find_last_change(), 0);
    view::draw_all_channels();  // and draws nothing
    EXPECT_EQ(view::update_record_length(), 0);
    view::view_refresh();
    // With nothing recorded the slider's maximum is 1, not 0.
    EXPECT_EQ(view::view_state.slider_maximum, 1);
}

}  // namespace
}  // namespace view_test
