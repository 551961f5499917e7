#include "kit/file_selector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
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
    static int row_y(int row) { return CY + kit::SELECTOR_LIST_Y + row * 14 + 7; }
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
            e.key = platform::KeyStroke{0x20, static_cast<uint8_t>(*p), 0};
            queue().push_back(QueueItem{e, {}});
        }
    }

    test_support::ScopedTempDir temp{"kitfs"};
    std::string root;
    char mask[kit::PATH_BYTES] = {};
    char name[kit::PATH_BYTES] = {};
};

TEST_F(KitFileSelector, LooksLikeATitledBoxOfItsSize) {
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
    std::vector<uint8_t> before(platform::video.pixels.begin(), platform::video.pixels.end());
    EXPECT_EQ(open(), 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::video.pixels.begin()));
}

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
    type("run1.binXXXXXXX");  // the line takes 12 characters
    key(platform::scan::ENTER);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/run1.binXXXX");
}

TEST_F(KitFileSelector, CyrillicNamesGoBackInTheFileSystemsEncoding) {
    std::FILE* f = std::fopen((root + "/данные").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    double_click_row(5);  // alpha/, beta/, a.txt, b.bin, c.BIN, данные
    click_ok();
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/данные");
    // Typed in code page 866 from the keyboard, handed back in UTF-8.
    type("\xAB\xAE\xA3");  // "лог"
    key(platform::scan::ENTER);
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(std::string(name), root + "/данныелог");
}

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
    parent += "/" + std::string(MID_CHARS - MID_NAME - 2 - parent.size(), 'p');
    const std::string mid = parent + "/" + std::string(MID_NAME, 'd');
    const std::string deep = parent + "/" + std::string(DEEP_NAME, 'd');
    ASSERT_EQ(mid.size(), MID_CHARS);
    fs::create_directories(mid);
    fs::create_directories(deep);
    set_mask(parent + "/*.*");
    double_click_row(1);  // mid/, deep/: deep is refused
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
