#include "kit/file_selector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace kit_test {
namespace {

namespace fs = std::filesystem;

class KitFileSelector : public KitTest {
  protected:
    void SetUp() override {
        KitTest::SetUp();
        root = temp.str();
        fs::create_directory(root + "/alpha");
        fs::create_directory(root + "/beta");
        fs::create_directory(root + "/.hidden");
        for (const char* f : {"b.bin", "a.txt", "c.BIN", "beta/inner.bin"}) {
            std::FILE* file = std::fopen((root + "/" + f).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fclose(file);
        }
        set_mask(root + "/*.*");
        name[0] = '\0';
    }
    void set_mask(const std::string& m) {
        ASSERT_LT(m.size(), kit::PATH_BYTES);
        std::memcpy(mask, m.c_str(), m.size() + 1);
    }
    int open() { return kit::file_select(150, 40, mask, name, "Открыть файл"_cp866); }

    // Screen positions; the client area starts 3 pixels in and below the title bar.
    static constexpr int CX = 150 + 3, CY = 40 + 3 + 19;
    static int row_x() { return CX + kit::SELECTOR_LIST_X + 20; }
    // Rows are 14 pixels high and 7 aims at the middle: row 3 is clicked 3 * 14 + 7 = 49 pixels
    // below the top of the list.
    static int row_y(int row) { return CY + kit::SELECTOR_LIST_Y + row * 14 + 7; }
    // The clock is moved while the script is being written: 0.1 s between the clicks makes them a
    // pair, and the 2 s afterwards keep a later click from pairing with the second.
    void double_click_row(int row) {
        click(row_x(), row_y(row));
        now_ns() += 100000000;
        click(row_x(), row_y(row));
        now_ns() += 2000000000;
    }
    static void click_ok() { click(CX + kit::SELECTOR_OK_X + 10, CY + kit::SELECTOR_OK_Y + 5); }
    static void click_cancel() {
        click(CX + kit::SELECTOR_OK_X + 10, CY + kit::SELECTOR_CANCEL_Y + 5);
    }
    static void click_up() { click(CX + kit::SELECTOR_UP_X + 8, CY + kit::SELECTOR_UP_Y + 8); }
    static void type(const char* text) {
        for (const char* p = text; *p; ++p) {
            kit::Event e;
            e.kind = kit::EventKind::key;
            // The character byte carries the text; the scan code is the same for each character.
            // The cast keeps code page 866 letters such as 0xAB positive where char is signed.
            e.key = platform::KeyStroke{0x20, static_cast<uint8_t>(*p), 0};
            queue().push_back(QueueItem{e, {}});
        }
    }

    // Does the input line show `text` (code page 866) from its first cell, with
    // the caret down the left edge of cell `caret`?
    static ::testing::AssertionResult line_shows(const char* text, int caret) {
        const platform::BitmapFont& f = kit::font_of(kit::FontId::f8x14);
        const int x = CX + kit::SELECTOR_INPUT_X, y = CY + kit::SELECTOR_INPUT_Y;
        const int caret_x = x + 2 + caret * 8;
        for (int cell = 0; cell < kit::SELECTOR_INPUT_CHARS; ++cell) {
            const auto c =
                static_cast<uint8_t>(cell < static_cast<int>(std::strlen(text)) ? text[cell] : ' ');
            for (int gy = 0; gy < f.height; ++gy) {
                for (int gx = 0; gx < 8; ++gx) {
                    const int sx = x + 2 + cell * 8 + gx, sy = y + 1 + gy;
                    const bool on_caret = sx == caret_x && sy >= y + 2 && sy <= y + 13;
                    if ((px(sx, sy) == 0) != (f.cell_pixel(c, gx, gy) || on_caret))
                        return ::testing::AssertionFailure() << "pixel " << sx << "," << sy;
                }
            }
        }
        for (int sy = y + 2; sy <= y + 13; ++sy)
            if (px(caret_x, sy) != 0) return ::testing::AssertionFailure() << "no caret at " << sy;
        return ::testing::AssertionSuccess();
    }

    test_support::ScopedTempDir temp{"kitfs"};
    std::string root;
    // Directory and pattern in one string. open() writes back where the user ended up, after a
    // cancel too.
    char mask[kit::PATH_BYTES] = {};
    // On entry its last path element fills the input line; on return it holds the full path, or is
    // empty after a cancel.
    char name[kit::PATH_BYTES] = {};
};

TEST_F(KitFileSelector, LooksLikeATitledBoxOfItsSize) {
    // The box exists only while open() runs, so its properties are checked from a probe inside its
    // loop.
    probe([] {
        kit::Frame* w = kit::frame_top();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->outer.x1, 150);
        EXPECT_EQ(w->outer.y1, 40);
        EXPECT_EQ(kit::rect_width(w->outer), 243);
        EXPECT_EQ(kit::rect_height(w->outer), 213);
        EXPECT_TRUE(w->modal);
        EXPECT_TRUE(w->movable);
        EXPECT_NE(w->close_button, nullptr);
        EXPECT_STREQ(w->title, "Открыть файл"_cp866);
        // The focus starts on "  OK  ".
        ASSERT_NE(kit::focused_control(w), nullptr);
        EXPECT_STREQ(kit::focused_control(w)->text, "  OK  ");
    });
    key(platform::scan::ESC);
    // Taken before the box opens, so the comparison after ESC shows that the pixels under it were
    // put back.
    std::vector<uint8_t> before(platform::video.pixels.begin(), platform::video.pixels.end());
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video.pixels.begin()));
}

// Directories take rows 0 and 1, so row 3 is b.bin. The double click only fills the input line; OK
// is what accepts it.
TEST_F(KitFileSelector, DirectoriesFirstThenFilesAndDoubleClickCopiesAName) {
    // alpha/, beta/, a.txt, b.bin, c.BIN; the hidden directory is not listed.
    double_click_row(3);
    click_ok();
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/b.bin");
    EXPECT_EQ(std::string(mask), root + "/*.*");
}

TEST_F(KitFileSelector, PatternFiltersFilesButNotDirectories) {
    set_mask(root + "/*.bin");
    // a.txt is filtered out while both directories stay, which moves b.bin up to row 2 and c.BIN
    // to row 3.
    double_click_row(2);  // alpha/, beta/, b.bin, c.BIN
    click_ok();
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/b.bin");
    double_click_row(3);
    click_ok();
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/c.BIN");  // DOS patterns know no case
}

TEST_F(KitFileSelector, EnteringAndLeavingDirectoriesUpdatesTheMask) {
    double_click_row(1);  // beta/
    // Row 0 is already the file: the list has no entry for the parent directory, which is reached
    // with the up button.
    double_click_row(0);  // inner.bin
    key(platform::scan::ENTER);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/beta/inner.bin");
    EXPECT_EQ(std::string(mask), root + "/beta/*.*");
    // Up one directory, then cancel: the mask keeps where the user went.
    click_up();
    key(platform::scan::ESC);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(std::string(mask), root + "/*.*");
}

TEST_F(KitFileSelector, SlowClicksAreNotDoubleClicks) {
    click(row_x(), row_y(1));
    now_ns() += 600000000;
    click(row_x(), row_y(1));
    key(platform::scan::ESC);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(std::string(mask), root + "/*.*");
}

TEST_F(KitFileSelector, TypedNamesAndTheEmptyLine) {
    std::strcpy(name, "/somewhere/old.bin");  // the line starts with its last element
    for (int i = 0; i < 7; ++i) key(platform::scan::BACKSPACE);
    probe([] { EXPECT_EQ(kit::frame_top()->title[0] != 0, true); });
    click_ok();               // empty: nothing happens
    type("run1.binXXXXXXX");  // more than the 12 characters the line shows
    key(platform::scan::ENTER);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/run1.binXXXXXXX");
}

// The name the selector offers goes at the first character typed; the
// editing keys and a click in the line keep it, for editing where the caret is.
TEST_F(KitFileSelector, TheOfferedNameIsReplacedByTypingAndKeptByTheEditingKeys) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        const char* result;
    };
    const int field_x = CX + kit::SELECTOR_INPUT_X + 2, field_y = CY + kit::SELECTOR_INPUT_Y + 8;
    const Case cases[] = {
        {"typed", [] {}, "tbs"},
        {"End", [] { key(platform::scan::END); }, "tb-spi.srtbs"},
        {"Home", [] { key(platform::scan::HOME); }, "tbstb-spi.sr"},
        {"Left", [] { key(platform::scan::LEFT); }, "tb-spi.stbsr"},
        {"Right", [] { key(platform::scan::RIGHT); }, "tb-spi.srtbs"},
        {"Backspace", [] { key(platform::scan::BACKSPACE); }, "tb-spi.stbs"},
        {"Del", [] { key(platform::scan::DEL); }, "tb-spi.srtbs"},
        {"Home Del",
         [] {
             key(platform::scan::HOME);
             key(platform::scan::DEL);
         },
         "tbsb-spi.sr"},
        {"a click after the first character", [=] { click(field_x + 8, field_y); }, "ttbsb-spi.sr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(name, "/somewhere/tb-spi.sr");
        c.keys();
        type("tbs");
        key(platform::scan::ENTER);
        EXPECT_EQ(open(), 1);
        EXPECT_EQ(std::string(name), root + "/" + c.result);
        EXPECT_TRUE(queue().empty());
    }
}

// A name longer than the 12 cells is taken whole: the line scrolls so that the
// caret stays in view, and shows its start again at Home.
TEST_F(KitFileSelector, ALongNameIsTakenWholeAndTheLineScrollsWithTheCaret) {
    std::FILE* file = std::fopen((root + "/uart_counter_19200_8n1.sr").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    type("uart_counter_19200_8n1.sr");
    probe([] { EXPECT_TRUE(line_shows("19200_8n1.sr", 12)); });
    key(platform::scan::HOME);
    probe([] { EXPECT_TRUE(line_shows("uart_counter", 0)); });
    for (int i = 0; i < 14; ++i) key(platform::scan::RIGHT);
    probe([] { EXPECT_TRUE(line_shows("rt_counter_1", 12)); });
    key(platform::scan::END);
    for (int i = 0; i < 14; ++i) key(platform::scan::LEFT);
    probe([] { EXPECT_TRUE(line_shows("r_19200_8n1.", 0)); });
    key(platform::scan::ENTER);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/uart_counter_19200_8n1.sr");

    // As long as a path may be, and not a byte more: a character past it is
    // refused, the line as it was.
    type(std::string(kit::PATH_BYTES - 1, 'a').c_str());
    type("b");
    probe([] { EXPECT_TRUE(line_shows("aaaaaaaaaaaa", 12)); });
    key(platform::scan::BACKSPACE);
    type("c");
    probe([] { EXPECT_TRUE(line_shows("aaaaaaaaaaac", 12)); });
    key(platform::scan::ENTER);  // with the folder in front, too long a path: the box stays
    key(platform::scan::ESC);
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(queue().empty());
}

// A name that fits looks as the line has always looked: the 12 cells with the
// caret after the text.
TEST_F(KitFileSelector, ANameThatFitsShowsFromTheFirstCell) {
    std::strcpy(name, "/somewhere/run1.bin");
    probe([] { EXPECT_TRUE(line_shows("run1.bin", 8)); });
    type("exactly12.ch");
    probe([] { EXPECT_TRUE(line_shows("exactly12.ch", 12)); });
    key(platform::scan::ESC);
    EXPECT_EQ(open(), 0);
}

TEST_F(KitFileSelector, CyrillicNamesGoBackInTheFileSystemsEncoding) {
    std::FILE* f = std::fopen((root + "/данные").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    double_click_row(5);  // alpha/, beta/, a.txt, b.bin, c.BIN, данные
    click_ok();
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/данные");
    // Typed in code page 866 from the keyboard after the offered name,
    // handed back in UTF-8.
    key(platform::scan::END);
    type("\xAB\xAE\xA3");  // "лог"
    key(platform::scan::ENTER);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/данныелог");
}

// Enter on a name with a wildcard filters the list and keeps the box open. The directory part of
// the mask stays, and a.txt is then the first file, in row 2.
TEST_F(KitFileSelector, TypedPatternBecomesTheMask) {
    type("*.txt");
    key(platform::scan::ENTER);
    double_click_row(2);  // alpha/, beta/, a.txt
    click_ok();
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/a.txt");
    EXPECT_EQ(std::string(mask), root + "/*.txt");
}

TEST_F(KitFileSelector, CancelByButtonCloseButtonAndEsc) {
    std::strcpy(name, "x.bin");
    click_cancel();
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(name[0], '\0');
    // The close button's place is read from the open box, so the click can only be queued once the
    // box is on the screen.
    probe([] {
        kit::Rect r = kit::frame_top()->close_button->rect;
        click(r.x1 + 4, r.y1 + 4);
    });
    move(0, 0);
    EXPECT_EQ(open(), 0);
    std::strcpy(name, "y.bin");
    key(platform::scan::TAB);  // to "Отмена"
    key(platform::scan::ENTER);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(kit::frame_top(), nullptr);
}

TEST_F(KitFileSelector, PathsThatDoNotFitAreRefused) {
    // A folder deep enough that its two sub-folders' masks lie on either side
    // of PATH_MAX: mid's takes 4091 bytes with its NUL, deep's would take 4097.
    constexpr size_t MID_CHARS = PATH_MAX - 9;  // mid + "/" + 7 characters: PATH_MAX - 1
    constexpr size_t MID_NAME = 100, DEEP_NAME = MID_NAME + 6;
    std::string parent = root;
    while (parent.size() + 250 < MID_CHARS - MID_NAME - 1) parent += "/" + std::string(249, 'p');
    // The last component takes up the exact remainder, so parent ends at MID_CHARS - MID_NAME - 1
    // characters. With a 16-character root the loop stops at 3766, 219 more letters and a slash
    // make 3986, and mid comes to 3986 + 1 + 100 = 4087. The loop's 249-letter components stay
    // below the usual 255-byte limit for one name.
    parent += "/" + std::string(MID_CHARS - MID_NAME - 2 - parent.size(), 'p');
    const std::string mid = parent + "/" + std::string(MID_NAME, 'd');
    const std::string deep = parent + "/" + std::string(DEEP_NAME, 'd');
    ASSERT_EQ(mid.size(), MID_CHARS);
    fs::create_directories(mid);
    fs::create_directories(deep);
    set_mask(parent + "/*.*");
    double_click_row(1);  // mid/, deep/: deep is refused
    // The references stay valid because the probe runs inside open(), before this test's locals go
    // away.
    probe([&] { EXPECT_EQ(std::string(mask), parent + "/*.*"); });
    double_click_row(0);
    type("abcdefgh");
    key(platform::scan::ENTER);  // mid + "/" + 8 characters: PATH_MAX bytes and the NUL, refused
    key(platform::scan::BACKSPACE);
    key(platform::scan::ENTER);  // PATH_MAX - 1 characters fit
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), mid + "/abcdefg");
    EXPECT_EQ(std::string(mask), mid + "/*.*");
}

// The directory falls back to the current one while the pattern is kept, and the new mask is
// written back although the box was cancelled.
TEST_F(KitFileSelector, AMissingDirectoryStartsInTheCurrentOne) {
    set_mask("/no/such/dir/*.*");
    key(platform::scan::ESC);
    EXPECT_EQ(open(), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(mask), std::string(cwd) + "/*.*");
}

}  // namespace
}  // namespace kit_test
