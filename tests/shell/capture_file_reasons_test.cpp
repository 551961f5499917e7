// The readers' reasons as the error box gives them: each bad capture is
// refused with its own reason code, and the box says it in Russian with the
// values it names, never in the reader's English.
#include "shell/capture_file_reasons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/capture_formats.h"
#include "platform/text.h"
#include "run_helpers.h"

namespace {

using core::ReadReason;
using platform::operator""_cp866;

// One row drives one refused reading: bytes go into a file, the file is read as format with
// channels asked for, and the failure that comes back must carry reason and turn into exactly
// text. The text is in CP866, like the string it is compared with.
struct Case {
    const char* name;
    core::CaptureFormat format;
    std::string bytes;
    ReadReason reason;
    const char* text;  // the box's words for it
    // Empty unless a row sets it, so a row without it asks for no channel by name. The row that
    // asks for X gives a file holding just A and B.
    std::vector<std::string> channels = {};
};

TEST(CaptureFileReasons, EachBadCaptureIsRefusedWithItsReasonInRussian) {
    using core::CaptureFormat;
    // A complete, valid header with one 1-bit wire whose id is "!". Rows built on it can then fail
    // only in the part after the definitions: in "#5 1! #3 0!" the time drops from 5 to 3.
    const std::string vcd_head =
        "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n";
    const Case cases[] = {
        {"no definitions' end", CaptureFormat::vcd, "$date x $end\n",
         ReadReason::vcd_no_enddefinitions, "VCD кончается до $enddefinitions"_cp866},
        {"timescale", CaptureFormat::vcd, "$timescale 7 us $end\n",
         ReadReason::vcd_unknown_timescale, "неизвестный $timescale \"7 us\""_cp866},
        {"var", CaptureFormat::vcd, "$timescale 1 us $end\n$var wire 1 $end\n",
         ReadReason::vcd_bad_var, "в $var нет типа, ширины, id или имени"_cp866},
        {"not a vcd", CaptureFormat::vcd, "hello", ReadReason::vcd_not_vcd,
         "это не VCD (\"hello\" до $enddefinitions)"_cp866},
        {"no timescale", CaptureFormat::vcd, "$enddefinitions $end\n", ReadReason::vcd_no_timescale,
         "в VCD нет $timescale"_cp866},
        {"negative time", CaptureFormat::vcd, vcd_head + "#-5\n", ReadReason::vcd_negative_time,
         "отрицательная метка времени #-5"_cp866},
        {"bad time", CaptureFormat::vcd, vcd_head + "#x\n", ReadReason::vcd_bad_time,
         "неверная метка времени \"#x\""_cp866},
        {"time back", CaptureFormat::vcd, vcd_head + "#5\n1!\n#3\n0!\n",
         ReadReason::vcd_time_goes_back, "метка времени #3 меньше предыдущей"_cp866},
        {"real value", CaptureFormat::vcd, vcd_head + "#0\nr1.5 !\n", ReadReason::vcd_real_value,
         "вещественное значение 1-битного провода (\"r1.5\")"_cp866},
        {"bad value", CaptureFormat::vcd, vcd_head + "#0\nq!\n", ReadReason::vcd_bad_value,
         "неверное изменение значения \"q!\""_cp866},
        {"fields", CaptureFormat::csv, "sample,A\n0,1,1\n", ReadReason::csv_field_count,
         "в строке 2 полей 3, в заголовке 2"_cp866},
        {"sample number", CaptureFormat::csv, "sample,A\nx,1\n", ReadReason::csv_bad_sample_number,
         "строка 2: неверный номер отсчёта"_cp866},
        {"level", CaptureFormat::csv, "sample,A\n0,2\n", ReadReason::csv_bad_level,
         "строка 2: \"2\" не уровень (0 или 1)"_cp866},
        {"nine channels", CaptureFormat::csv, "A,B,C,D,E,F,G,H,I\n", ReadReason::too_many_channels,
         "каналов в файле: 9, читается не больше 8"_cp866},
        {"no such channel",
         CaptureFormat::csv,
         "A,B\n",
         ReadReason::no_such_channel,
         "в файле нет канала \"X\""_cp866,
         {"X"}},
        {"damaged session", CaptureFormat::sr, std::string("PK\x03\x04", 4) + "broken",
         ReadReason::sr_damaged_zip, "сессия sigrok не читается (повреждена или обрезана)"_cp866},
        // A value from the file is shown with its control characters as '?'.
        {"escape in a token", CaptureFormat::vcd, "\x1b]0;title\x07 $end\n",
         ReadReason::vcd_not_vcd, "это не VCD (\"?]0;title?\" до $enddefinitions)"_cp866},
    };
    const shell_test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / "capture").string();
        shell_test::write_file(path, c.bytes);
        // Options, info and error are made anew for each row, so a reason left by the previous row
        // cannot satisfy this one.
        core::ReadOptions options;
        options.channels = c.channels;
        core::CaptureInfo info;
        std::vector<uint8_t> samples;
        std::string error;
        // An accepted capture ends the whole test here, as the checks below need a failure to look
        // at.
        ASSERT_FALSE(core::read_capture_samples(path, c.format, options, info, samples, error));
        // The reader's own message only has to exist; its wording is printed when a later check
        // fails.
        EXPECT_NE(error, "");
        EXPECT_EQ(info.failure.reason, c.reason) << error;
        EXPECT_EQ(shell::read_reason_text(info.failure), c.text) << error;
    }

    // A file that is not there, and a folder.
    core::CaptureInfo info;
    std::vector<uint8_t> samples;
    std::string error;
    EXPECT_FALSE(core::read_capture_samples((dir.path() / "missing").string(), CaptureFormat::vcd,
                                            core::ReadOptions{}, info, samples, error));
    EXPECT_EQ(info.failure.reason, ReadReason::cannot_open);
    EXPECT_EQ(shell::read_reason_text(info.failure), "файл не открывается"_cp866);
    // The folder exists, so it must be told apart from the missing file above. Info is reused from
    // that reading, so the new reason has to replace cannot_open.
    EXPECT_FALSE(core::read_capture_samples(dir.path().string(), CaptureFormat::sr,
                                            core::ReadOptions{}, info, samples, error));
    EXPECT_EQ(info.failure.reason, ReadReason::not_regular_file);
    EXPECT_EQ(shell::read_reason_text(info.failure), "это не обычный файл"_cp866);
}

// Every reason has its words, which fit the two lines the box has for them
// (36 characters each) with values of the longest shown, and leave no
// placeholder behind.
TEST(CaptureFileReasons, EveryReasonHasAShortRussianText) {
    // Ten characters over the limit, so a text that shows this value has to cut it.
    const std::string longest(shell::READ_REASON_VALUE_CHARS + 10, 'x');
    // Walking the numeric values covers a newly added reason without an edit here, as long as the
    // enumerators run from 0 without gaps up to READ_REASON_COUNT.
    for (size_t r = 0; r < core::READ_REASON_COUNT; ++r) {
        SCOPED_TRACE(r);
        // Three values are passed whatever the reason uses, since a text such as the field count
        // one names three.
        const std::string text = shell::read_reason_text(
            core::ReadFailure{static_cast<ReadReason>(r), {longest, "12", "34"}});
        EXPECT_FALSE(text.empty());
        // Any percent sign counts as a leftover placeholder, so no text may contain one of its
        // own.
        EXPECT_EQ(text.find('%'), std::string::npos) << text;
        // CP866 has one byte per character, so size() counts characters, 72 at most. The message
        // is converted to UTF-8 to be readable when the check fails.
        EXPECT_LE(text.size(), 2u * 36u) << platform::cp866_to_utf8(text);
        // The run is written out rather than built from READ_REASON_VALUE_CHARS, so a change of
        // that limit has to be followed here.
        EXPECT_EQ(text.find("xxxxxxxxxxxxxxxxxxxxx"), std::string::npos);  // cut at 20
    }
}

}  // namespace
