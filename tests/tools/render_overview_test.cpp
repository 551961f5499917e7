// kvtool render zoomed out (--every, --width) against pictures worked out by
// hand, column by column and pixel by pixel; the channels' whole names as
// labels; and the command lines it refuses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/font.h"
#include "platform/screenshot.h"
#include "tool_dir.h"

namespace tools_test {
namespace {

constexpr uint8_t BLUE = 1, BLACK = 0, WHITE = 15, GREEN = 10;

// The picture by its layout: labels from column 8 in the 8x14 font, the
// traces 8 pixels past the widest; strip i from row 8 + 48 i, 40 rows, its
// high row 4 rows in and its low row 32 below that; 8 pixels of blue right
// and below. Each channel's columns from `traces`: 'H' high, 'L' low, '|' a
// line from the high row to the low.
platform::IndexedImage by_hand(const std::vector<std::string>& labels,
                               const std::vector<std::string>& traces) {
    size_t widest = 1;
    for (const std::string& l : labels) widest = std::max(widest, l.size());
    const int left = 8 + 8 * static_cast<int>(widest) + 8;
    const int columns = static_cast<int>(traces.at(0).size());
    platform::IndexedImage img;
    img.width = left + columns + 8;
    img.height = 8 + 48 * static_cast<int>(labels.size());
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, BLUE);
    const auto put = [&](int x, int y, uint8_t c) {
        img.pixels[static_cast<size_t>(y) * img.width + x] = c;
    };
    for (size_t ch = 0; ch < labels.size(); ++ch) {
        const int top = 8 + 48 * static_cast<int>(ch);
        for (int y = top; y < top + 40; ++y)
            for (int x = left; x < left + columns; ++x) put(x, y, BLACK);
        for (size_t i = 0; i < labels[ch].size(); ++i)
            for (int gy = 0; gy < 14; ++gy)
                for (int gx = 0; gx < 8; ++gx)
                    if (platform::FONT_8X14.cell_pixel(static_cast<uint8_t>(labels[ch][i]), gx, gy))
                        put(8 + 8 * static_cast<int>(i) + gx, top + 13 + gy, GREEN);
        const int high = top + 4, low = high + 32;
        EXPECT_EQ(traces.at(ch).size(), static_cast<size_t>(columns));
        for (int x = 0; x < columns; ++x) {
            const char c = traces[ch][static_cast<size_t>(x)];
            if (c == '|')
                for (int y = high; y <= low; ++y) put(left + x, y, WHITE);
            else
                put(left + x, c == 'H' ? high : low, WHITE);
        }
    }
    return img;
}

// The first pixel that differs, or "" when the pictures are the same.
std::string first_difference(const platform::IndexedImage& got,
                             const platform::IndexedImage& want) {
    if (got.width != want.width || got.height != want.height)
        return std::to_string(got.width) + "x" + std::to_string(got.height) + " for " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got.at(x, y) != want.at(x, y))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       std::to_string(got.at(x, y)) + ", not " + std::to_string(want.at(x, y));
    return "";
}

// Samples from one text a channel, a character a sample ('1' high).
Bytes samples_of(const std::vector<std::string>& channels) {
    Bytes b(channels.at(0).size(), 0);
    for (size_t ch = 0; ch < channels.size(); ++ch)
        for (size_t i = 0; i < b.size(); ++i)
            if (channels[ch].at(i) == '1') b[i] |= static_cast<uint8_t>(1u << ch);
    return b;
}

class RenderOverview : public ToolDir {
  protected:
    // `kvtool render ARGS` into out.png, read back; the run's result in `ran`.
    platform::IndexedImage render(const std::string& arguments, Ran& ran,
                                  const std::string& input = "/dev/null") const {
        ran = kvtool("render " + arguments, input);
        platform::IndexedImage img;
        std::string error;
        if (ran.status == 0) {
            EXPECT_TRUE(platform::png_read_indexed(path("out.png"), img, error)) << error;
        }
        return img;
    }
};

const std::vector<std::string> ABCD = {"A", "B", "C", "D"};

TEST_F(RenderOverview, EachColumnShowsAChangeInsideItOrTheLevel) {
    struct Case {
        const char* name;
        std::vector<std::string> channels;  // A-D, a character a sample
        const char* options;
        std::vector<std::string> picture;  // A-D, a character a column
    };
    const Case cases[] = {
        // Three samples a column, the last one two: a one-sample pulse, an
        // edge into a column's first sample, and at the capture's start no
        // change (its first sample is its own "before").
        {"every 3",
         {"00001000011111", "11111111000000", "00000000000000", "10000000000000"},
         "--every 3",
         {"L|L|H", "HH|LL", "LLLLL", "|LLLL"}},
        // 10 samples in 4 columns: [0,2) [2,5) [5,7) [7,10), each as many as
        // whole samples share out (2 or 3), not ceil(10/4) = 3 a column.
        {"10 samples fitted into 4 columns",
         {"0011111111", "1111100000", "0000000111", "0000100000"},
         "--width 4",
         {"L|HH", "HH|L", "LLL|", "L||L"}},
        // Fewer samples than columns: a column a sample.
        {"width beyond the samples",
         {"0110", "0000", "1111", "0101"},
         "--width 100",
         {"L|H|", "LLLL", "HHHH", "L|||"}},
        // From sample 5, the level before it is sample 4's: A's edge at 5 is
        // in the first column. 6 samples in 3 columns of 2.
        {"from a change",
         {"000001111111", "111111111111", "000000000000", "000000110000"},
         "--start 5 --count 6 --width 3",
         {"|HH", "HHH", "LLL", "||L"}},
        {"every 2 from a change, counted",
         {"000001111111", "111111111111", "000000000000", "000000110000"},
         "--start 5 --count 6 --every 2",
         {"|HH", "HHH", "LLL", "||L"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes("in.bin", samples_of(c.channels));
        Ran ran;
        const platform::IndexedImage img = render(std::string(c.options) + " in.bin out.png", ran);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(first_difference(img, by_hand(ABCD, c.picture)), "");
        // Standard input, read once: the same picture when --count says how many.
        if (std::string(c.options).find("--count") == std::string::npos &&
            std::string(c.options).find("--width") != std::string::npos) {
            const std::string n = std::to_string(c.channels[0].size());
            const platform::IndexedImage piped =
                render(std::string(c.options) + " --count " + n + " --from raw - out.png", ran,
                       path("in.bin").string());
            ASSERT_EQ(ran.status, 0) << ran.err;
            EXPECT_EQ(first_difference(piped, by_hand(ABCD, c.picture)), "");
        }
    }
}

// --every 1 is a column a sample: the last column of each two-pixel cell of
// the picture drawn as the analyser draws it (the edge or the new level).
TEST_F(RenderOverview, EverySampleIsTheLastColumnOfEachCellUnzoomed) {
    std::mt19937 random(11);
    Bytes b(3000);
    uint8_t level = 0;
    for (uint8_t& s : b) {
        if (random() % 4 == 0) level ^= static_cast<uint8_t>(1u << (random() % 4));
        s = level;
    }
    write_bytes("in.bin", b);
    Ran ran;
    const platform::IndexedImage cells = render("--start 700 in.bin out.png", ran);
    ASSERT_EQ(ran.status, 0) << ran.err;
    const platform::IndexedImage columns = render("--start 700 --every 1 in.bin out.png", ran);
    ASSERT_EQ(ran.status, 0) << ran.err;
    ASSERT_EQ(columns.width, 24 + 2300 + 8);
    ASSERT_EQ(cells.width, 24 + 2 * 2300 + 8);
    ASSERT_EQ(columns.height, cells.height);
    int bad = 0;
    for (int y = 0; y < cells.height && bad < 5; ++y) {
        for (int x = 0; x < 24; ++x)
            if (columns.at(x, y) != cells.at(x, y) && ++bad < 5)
                ADD_FAILURE() << "label (" << x << ", " << y << ")";
        for (int k = 0; k < 2300; ++k)
            if (columns.at(24 + k, y) != cells.at(24 + 2 * k + 1, y) && ++bad < 5)
                ADD_FAILURE() << "sample " << 700 + k << ", row " << y;
    }
}

// A file's own names, whole up to 8 characters (in the screen's code page),
// the traces past the widest.
TEST_F(RenderOverview, TheStripsAreLabelledWithTheChannelsNames) {
    write_text("in.csv",
               "SCL,data,CHIPSELECT9,Такт\n"
               "0,1,0,0\n1,1,0,0\n0,1,0,1\n1,1,0,1\n0,0,1,1\n0,0,1,1\n");
    Ran ran;
    const platform::IndexedImage img = render("--every 2 in.csv out.png", ran);
    ASSERT_EQ(ran.status, 0) << ran.err;
    // "Такт" in code page 866.
    const std::vector<std::string> labels = {"SCL", "data", "CHIPSELE", "\x92\xA0\xAA\xE2"};
    EXPECT_EQ(first_difference(img, by_hand(labels, {"|||", "HH|", "LL|", "L|H"})), "");

    // Unzoomed, too, the traces begin past the widest name.
    const platform::IndexedImage cells = render("--channels 2 in.csv out.png", ran);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(cells.width, 8 + 4 * 8 + 8 + 6 * 2 + 8);
    EXPECT_EQ(cells.height, 8 + 2 * 48);
}

// A whole capture of millions of samples in one picture, and a stream of any
// length a column at a time.
TEST_F(RenderOverview, AWholeLongCaptureFitsInOnePicture) {
    // Three million samples: channel A changes every 1000 samples, B once,
    // at sample 2999000 (in the last of 1000 columns of 3000).
    Bytes b(3000000, 0);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(((i / 1000) & 1) | (i >= 2999000 ? 2 : 0));
    write_bytes("long.bin", b);
    Ran ran;
    const platform::IndexedImage img = render("--width 1000 long.bin out.png", ran);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(
        first_difference(img, by_hand(ABCD, {std::string(1000, '|'), std::string(999, 'L') + "|",
                                             std::string(1000, 'L'), std::string(1000, 'L')})),
        "");
    // 100 million samples through a pipe, 2000 a column.
    const platform::IndexedImage streamed = [&] {
        ran = sh("head -c 100000000 /dev/zero | " + std::string(KVTOOL_PROGRAM) +
                 " render --every 2000 --from raw - out.png");
        platform::IndexedImage i;
        std::string error;
        EXPECT_TRUE(platform::png_read_indexed(path("out.png"), i, error)) << error;
        return i;
    }();
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string low(50000, 'L');
    EXPECT_EQ(first_difference(streamed, by_hand(ABCD, {low, low, low, low})), "");
}

TEST_F(RenderOverview, TheWidestPictureAndOneColumnMoreIsRefused) {
    write_bytes("in.bin", Bytes(65504, 0));
    Ran ran;
    // 24 pixels of labels, 65503 columns, 8 of margin: 65535.
    EXPECT_EQ(render("--every 1 --count 65503 in.bin out.png", ran).width, 65535);
    EXPECT_EQ(ran.status, 0) << ran.err;
    render("--every 1 in.bin out.png", ran);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n')),
              "kvtool: the picture would be wider than 65535 pixels: choose --count or a larger "
              "--every");
    // The widest --width there is, whatever the labels.
    EXPECT_EQ(render("--width 65447 in.bin out.png", ran).width, 24 + 65447 + 8);
    EXPECT_EQ(ran.status, 0) << ran.err;
}

// The picture is PNG data: written to a .png, "-" or a name of no image
// format, and a name of another image format refused before anything is read
// or written, rather than a .jpg holding a PNG.
TEST_F(RenderOverview, WritesPngOnlyUnderANameThatSaysNoOtherFormat) {
    write_bytes("in.bin", Bytes(100, 1));
    for (const char* name : {"out.jpg", "out.JPEG", "out.gif", "out.bmp", "out.webp", "out.tif",
                             "out.tiff", "a.png.jpg", "out.svg", "out.ico"}) {
        SCOPED_TRACE(name);
        const Ran r = kvtool(std::string("render --every 10 in.bin ") + name);
        EXPECT_EQ(r.status, 2);
        const std::string extension = std::string(name).substr(std::string(name).rfind('.'));
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "kvtool: " + std::string(name) + ": " + extension +
                      " is another image format; render writes PNG: name OUT .png, \"-\" or "
                      "with no image extension");
        EXPECT_NE(r.err.find("\nusage: kvtool render "), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(path(name)));
    }
    fs::create_directories(path("shots.jpg"));
    for (const char* name : {"out.png", "OUT.PNG", "out", "out.data", "shots.jpg/out", ".jpg"}) {
        SCOPED_TRACE(name);
        const Ran r = kvtool(std::string("render --every 10 in.bin ") + name);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_text(path(name)).substr(0, 4), "\x89PNG");
    }
    const Ran piped = kvtool("render --every 10 in.bin - > piped");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(read_text(path("piped")).substr(0, 4), "\x89PNG");
}

struct Refused {
    const char* name;
    const char* arguments;
    const char* error;  // the first line of standard error, after "kvtool: "
};

class RenderRefuses : public RenderOverview, public ::testing::WithParamInterface<Refused> {};

TEST_P(RenderRefuses, WithOneLineAndTheUsage) {
    write_bytes("in.bin", Bytes(100, 1));
    const Ran r = kvtool(std::string("render ") + GetParam().arguments, path("in.bin").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("kvtool: ") + GetParam().error);
    EXPECT_NE(r.err.find("\nusage: kvtool render "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("out.png")));
}

const char* const WIDTH_RANGE =
    "--width needs 1 to 65447 columns (a picture is at most 65535 pixels wide)";

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderRefuses,
    ::testing::Values(
        Refused{"every_0", "--every 0 in.bin out.png", "--every needs a number of samples above 0"},
        Refused{"every_not_a_number", "--every x in.bin out.png",
                "--every needs a number of samples above 0"},
        Refused{"width_0", "--width 0 in.bin out.png", WIDTH_RANGE},
        Refused{"width_beyond_the_limit", "--width 65448 in.bin out.png", WIDTH_RANGE},
        // Wider than a PNG may be (2^31 - 1).
        Refused{"width_beyond_a_png", "--width 2147483648 in.bin out.png", WIDTH_RANGE},
        Refused{"every_zoomed", "--every 3 --zoom in.bin out.png",
                "--zoom draws four pixels a sample, --every and --width many samples a pixel: "
                "give one"},
        Refused{"width_zoomed", "--zoom --width 10 in.bin out.png",
                "--zoom draws four pixels a sample, --every and --width many samples a pixel: "
                "give one"},
        Refused{"every_and_width", "--every 3 --width 10 in.bin out.png",
                "--every and --width both set the scale: give one"},
        Refused{"width_of_standard_input", "--width 10 --from raw - out.png",
                "--width needs --count when IN can be read only once (standard input, a pipe)"},
        Refused{"from_and_format", "--from raw --format raw in.bin out.png",
                "--format is --from: give one"},
        // The first sample was --from once: the error says where it went.
        Refused{"from_a_sample", "--from 300 in.bin out.png",
                "unknown format 300 (raw, vcd, sr, csv); the first sample is --start S"},
        Refused{"start_not_a_number", "--start x in.bin out.png", "--start needs a sample number"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tools_test
