// Which row, colour and texts each kind of event gets in the annotation
// rows, per protocol, and what becomes of an event whose rows are taken.
#include "shell/annotations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/palette.h"

namespace {

using decode::Direction;
using decode::EventKind;
using decode::EventRow;

// Everything after `row` has a default, so an event with no direction, value or address needs four
// arguments; giving an address means spelling out direction and value too. Each width follows its
// number, and both are plain integers, so a swapped pair such as 8, 0xA0 would still compile.
decode::KeptEvent event(uint64_t start, uint64_t end, EventKind kind, EventRow row,
                        Direction direction = Direction::none, uint64_t value = 0,
                        uint8_t value_bits = 0, uint32_t address = 0, uint8_t address_bits = 0) {
    decode::KeptEvent k;
    k.event.start = start;
    k.event.end = end;
    k.event.kind = kind;
    k.event.row = row;
    k.event.direction = direction;
    k.event.value = value;
    k.event.value_bits = value_bits;
    k.event.address = address;
    k.event.address_bits = address_bits;
    return k;
}

TEST(Annotations, EachProtocolPutsItsEventsInItsRows) {
    struct Case {
        const char* protocol;
        decode::KeptEvent e;
        // The height of the band passed to the call, while `row` is the expected index counted
        // from 0: with 2 rows only 0 and 1 can come back.
        int rows;
        int row;
        uint8_t fill;
        const char* text;
        const char* brief;
    };
    // Texts follow the widths: 0x0D in 8 bits gives "0D" with no quoted character, since it is not
    // printable, and 0x1FF in 12 bits gives three digits. For an I2C address the text comes from
    // the 7-bit address, so the byte 0xA0 shows as "50 W". The same break is listed twice because
    // its row depends on the band: row 0 of two, but row 2 of three.
    const Case cases[] = {
        {"i2c",
         event(10, 100, EventKind::address_write, EventRow::address, Direction::master, 0xA0, 8,
               0x50, 7),
         2, 0, kit::YELLOW, "50 W", "50"},
        {"24c02",
         event(10, 100, EventKind::address_read, EventRow::address, Direction::master, 0xA1, 8,
               0x50, 7),
         2, 0, kit::YELLOW, "50 R", "50"},
        {"i2c", event(5, 5, EventKind::start, EventRow::bits), 2, 0, kit::LIGHT_GREEN, "S", "S"},
        {"i2c", event(5, 9, EventKind::nak, EventRow::bits), 2, 0, kit::RED, "NAK", "N"},
        {"i2c", event(5, 90, EventKind::data, EventRow::data, Direction::slave, 0xA5, 8), 2, 0,
         kit::LIGHT_CYAN, "A5", "A5"},
        {"24c02",
         event(5, 90, EventKind::read, EventRow::memory, Direction::slave, 0x33, 8, 0x11, 8), 2, 1,
         kit::LIGHT_MAGENTA, "R 11=33", "33"},
        {"uart", event(0, 99, EventKind::frame, EventRow::data, Direction::rx, 0x41, 8), 2, 0,
         kit::LIGHT_CYAN, "41 'A'", "41"},
        {"uart", event(0, 99, EventKind::frame, EventRow::data, Direction::tx, 0x0D, 8), 2, 1,
         kit::LIGHT_CYAN, "0D", "0D"},
        {"uart", event(0, 99, EventKind::parity_error, EventRow::warnings, Direction::rx, 0x41, 8),
         2, 0, kit::RED, "41 parity!", "PE"},
        {"uart", event(0, 99, EventKind::break_condition, EventRow::warnings), 2, 0, kit::RED,
         "BREAK", "BRK"},
        {"uart", event(0, 99, EventKind::break_condition, EventRow::warnings), 3, 2, kit::RED,
         "BREAK", "BRK"},
        {"spi", event(0, 15, EventKind::word, EventRow::data, Direction::mosi, 0x9F, 8), 2, 0,
         kit::LIGHT_CYAN, "9F", "9F"},
        {"spi", event(0, 15, EventKind::word, EventRow::data, Direction::miso, 0x1FF, 12), 2, 1,
         kit::LIGHT_CYAN, "1FF", "1FF"},
        {"1wire", event(0, 50, EventKind::reset, EventRow::bits, Direction::master), 2, 1,
         kit::LIGHT_GREY, "RESET", "R"},
        {"1wire", event(0, 50, EventKind::byte, EventRow::data, Direction::none, 0xCC, 8), 2, 0,
         kit::LIGHT_CYAN, "CC", "CC"},
    };
    // Each event goes in alone, so no other box can hold a row it wants and the result is the
    // choice for its kind.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.text);
        const std::vector<view::AnnotationBox> boxes =
            shell::annotation_boxes({c.e}, c.protocol, c.rows);
        // Fatal on purpose: the checks below index the first box, which an empty result would not
        // have.
        ASSERT_EQ(boxes.size(), 1u);
        // Both ends are inclusive and pass through unchanged; the start event at 5..5 still gets a
        // box one sample long.
        EXPECT_EQ(boxes[0].first, c.e.event.start);
        EXPECT_EQ(boxes[0].last, c.e.event.end);
        EXPECT_EQ(boxes[0].row, c.row);
        EXPECT_EQ(boxes[0].fill, c.fill);
        // Compares the characters; EXPECT_EQ on C strings would compare pointers.
        EXPECT_STREQ(boxes[0].text, c.text);
        EXPECT_STREQ(boxes[0].short_text, c.brief);
    }
}

// I2C's data and its 24C02 read share their samples: the byte in row 1, the
// read in row 2; a second byte at the same samples goes to the third row
// where the band has one, else it is left out.
TEST(Annotations, AnEventWhoseRowsAreTakenGoesOnOrIsLeftOut) {
    // The first two cover the same samples and the warning at 150..160 lies inside both, so all
    // three compete for rows.
    const std::vector<decode::KeptEvent> events = {
        event(100, 190, EventKind::data, EventRow::data, Direction::slave, 0xC0, 8),
        event(100, 190, EventKind::read, EventRow::memory, Direction::slave, 0xC0, 8, 0, 8),
        event(150, 160, EventKind::warning, EventRow::warnings),
    };
    // Data takes row 0 and the read row 1, which leaves the warning no free row.
    const std::vector<view::AnnotationBox> two = shell::annotation_boxes(events, "24c02", 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].row, 0);
    EXPECT_EQ(two[1].row, 1);
    const std::vector<view::AnnotationBox> three = shell::annotation_boxes(events, "24c02", 3);
    ASSERT_EQ(three.size(), 3u);
    // The same events with one more row: the warning is kept, last as in the input.
    EXPECT_EQ(three[2].row, 2);
}

}  // namespace
