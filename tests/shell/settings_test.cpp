// The settings record and kalvero.dat, in process: the checksum, the defaults
// a first start writes, which files are taken and which are replaced, the
// repair of out-of-range values, and how the file is replaced.
#include "core/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "core/hardware_config.h"
#include "decode/protocol_table.h"
#include "run_helpers.h"
#include "shell/shell_state.h"

namespace {

using namespace shell_test;
using core::settings;
using core::SettingsRecord;

std::string bytes_of(const SettingsRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        shell::shell_state_reset();
        core::settings_reset();
        core::hardware_config_reset();
        // As the program's start: the protocols give the range of the one kept.
        decode::use_protocols();
        ASSERT_TRUE(core::copy_path(core::core_state.settings_path, dat().c_str()));
    }
    void TearDown() override {
        shell::shell_state_reset();
        core::settings_reset();
    }
    fs::path dat() const { return dir_.path() / "kalvero.dat"; }

    // A valid file with values other than the defaults, so that a fallback shows.
    std::string custom_image() const {
        SettingsRecord r;
        std::memcpy(r.magic, "KVR", 4);
        r.sync_mode = core::SYNC_MODE_WAIT_SYNC;
        r.reserved_word = 2;
        r.sync_channel_mask = 4;
        r.channel_mask = 0x05;
        r.time_div = 1234;
        r.skip_count = 40000;
        r.zoom_x2 = 1;
        r.protocol = core::PROTOCOL_SDA2506;
        for (size_t i = 0; i < sizeof r.reserved_block; ++i)
            r.reserved_block[i] = static_cast<uint8_t>(0xA0 + i);
        r.checksum = core::settings_checksum(r);
        return bytes_of(r);
    }

    // Loads `image` as the file and says what came of it.
    std::string load(const std::string& image) {
        write_file(dat(), image);
        core::settings_reset();
        ::testing::internal::CaptureStdout();
        core::settings_load();
        printed_ = ::testing::internal::GetCapturedStdout();
        return bytes_of(settings);
    }

    TempDir dir_;
    std::string printed_;
};

TEST(SettingsChecksum, OfZeroBytesIsBBBA) {
    const SettingsRecord zero;
    EXPECT_EQ(core::settings_checksum(zero), 0xBBBA);
    EXPECT_FALSE(core::settings_valid(zero));  // its magic is empty
}

TEST_F(SettingsFile, FirstStartWritesTheDefaults) {
    ::testing::internal::CaptureStdout();
    core::settings_load();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(read_file(dat()), default_settings_image());
    EXPECT_EQ(bytes_of(settings), default_settings_image());
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"kalvero.dat"});
}

TEST_F(SettingsFile, AValidFileIsUsedAsRead) {
    const std::string image = custom_image();
    EXPECT_EQ(load(image), image);
    EXPECT_EQ(read_file(dat()), image);  // not rewritten
    EXPECT_EQ(settings.time_div, 1234);
    EXPECT_EQ(settings.skip_count, 40000);
}

TEST_F(SettingsFile, AnySingleChangedByteFallsBackToTheDefaults) {
    const std::string image = custom_image();
    for (size_t i = 0; i < 70; ++i) {
        for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = image;
            damaged[i] = static_cast<char>(damaged[i] ^ flip);
            SCOPED_TRACE("byte " + std::to_string(i) + " xor " + std::to_string(flip));
            EXPECT_EQ(load(damaged), default_settings_image());
            EXPECT_EQ(read_file(dat()), default_settings_image());
            EXPECT_EQ(printed_, "");
        }
    }
}

TEST_F(SettingsFile, ALongerValidFileIsAcceptedAndKept) {
    const std::string image = custom_image() + std::string(1000, '\x5A');
    EXPECT_EQ(load(image), image.substr(0, 70));
    EXPECT_EQ(read_file(dat()), image);
}

TEST_F(SettingsFile, FilesOfAnyOtherLengthAreReplaced) {
    const std::string valid = custom_image();
    for (const size_t length : {0, 1, 3, 4, 24, 68, 69}) {
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(load(valid.substr(0, length)), default_settings_image());
        EXPECT_EQ(read_file(dat()), default_settings_image());
    }
    EXPECT_EQ(load(std::string(500, '\xFF')), default_settings_image());
    EXPECT_EQ(load(std::string("KVR") + std::string(67, '\0')), default_settings_image());
}

TEST_F(SettingsFile, TheReservedBlockIsCarriedThroughASave) {
    const std::string image = custom_image();
    load(image);
    settings.sync_mode = core::SYNC_MODE_WAIT_ANY;  // a change the user saves
    ASSERT_EQ(core::settings_save(), 0);
    const std::string saved = read_file(dat());
    ASSERT_EQ(saved.size(), 70u);
    EXPECT_EQ(saved.substr(24, 44), image.substr(24, 44));
    EXPECT_EQ(saved[8], 2);
    const uint16_t checksum = core::settings_checksum();
    EXPECT_EQ(static_cast<uint8_t>(saved[68]), checksum & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(saved[69]), checksum >> 8);
}

TEST_F(SettingsFile, ASaveReplacesTheFileWhole) {
    const std::string old_image = custom_image();
    write_file(dat(), old_image);
    // A reader of the old file keeps seeing all of it: the new one is written
    // beside it and renamed over it, the old one is never truncated.
    fs::permissions(dat(), fs::perms::owner_read | fs::perms::owner_write);
    const int reader = ::open(dat().c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    core::settings_set_defaults();
    ASSERT_EQ(core::settings_save(), 0);
    char seen[100] = {};
    EXPECT_EQ(::pread(reader, seen, sizeof seen, 0), 70);
    ::close(reader);
    EXPECT_EQ(std::string(seen, 70), old_image);
    EXPECT_EQ(read_file(dat()), default_settings_image());
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"kalvero.dat"});
    // with the permissions the user gave the old one
    EXPECT_EQ(fs::status(dat()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsFile, AFailedWriteLeavesTheOldFile) {
    const std::string old_image = custom_image();
    write_file(dat(), old_image);
    core::settings_set_defaults();
    // Files may grow to 20 bytes only: the write stops part way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = core::settings_save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(read_file(dat()), old_image);
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"kalvero.dat"});
}

TEST_F(SettingsFile, NoPlaceToWriteLeavesTheDefaultsInMemory) {
    ASSERT_TRUE(core::copy_path(core::core_state.settings_path,
                                (dir_.path() / "missing" / "kalvero.dat").c_str()));
    ::testing::internal::CaptureStdout();
    core::settings_load();
    EXPECT_EQ(core::settings_save(), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(bytes_of(settings), default_settings_image());
}

TEST_F(SettingsFile, ADirectoryInItsPlaceIsLeftAlone) {
    fs::create_directory(dat());
    core::settings_load();
    EXPECT_EQ(bytes_of(settings), default_settings_image());
    EXPECT_EQ(core::settings_save(), 1);
    EXPECT_TRUE(fs::is_directory(dat()));
    EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"kalvero.dat"});
}

TEST_F(SettingsFile, AnEmptySettingsPathNamesNoFile) {
    core::core_state.settings_path[0] = '\0';
    core::settings_load();
    EXPECT_EQ(bytes_of(settings).substr(0, 68), default_settings_image().substr(0, 68));
    EXPECT_EQ(core::settings_save(), 1);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// Values of a valid file that would pick a table entry or a handler out of
// range are brought into range in memory; the file stays as the user has it.
struct OutOfRange {
    const char* name;
    size_t offset;
    std::string bytes;  // written at `offset` of a valid file
    uint8_t channel_count;
    std::string expected;  // what the live record holds there afterwards
};

const OutOfRange OUT_OF_RANGE[] = {
    {"sync_mode_0", 8, std::string("\0\0", 2), 4, std::string("\1\0", 2)},
    {"sync_mode_4", 8, std::string("\4\0", 2), 4, std::string("\1\0", 2)},
    {"sync_mode_ffff", 8, "\xFF\xFF", 4, std::string("\1\0", 2)},
    {"sync_mode_3_kept", 8, std::string("\3\0", 2), 4, std::string("\3\0", 2)},
    {"protocol_0", 22, std::string("\0\0", 2), 4, std::string("\1\0", 2)},
    {"protocol_11", 22, std::string("\x0B\0", 2), 4, std::string("\1\0", 2)},
    {"protocol_ffff", 22, "\xFF\xFF", 4, std::string("\1\0", 2)},
    // A file of the five protocols before the bus decoders keeps its choice,
    // and the bus decoders' numbers are kept as well.
    {"protocol_5_kept", 22, std::string("\5\0", 2), 4, std::string("\5\0", 2)},
    {"protocol_6_kept", 22, std::string("\6\0", 2), 4, std::string("\6\0", 2)},
    {"protocol_9_kept", 22, std::string("\x09\0", 2), 4, std::string("\x09\0", 2)},
    {"protocol_10_kept", 22, std::string("\x0A\0", 2), 4, std::string("\x0A\0", 2)},
    {"time_div_2001", 15, "\xD1\x07", 4, "\xD0\x07"},
    {"time_div_ffff", 15, "\xFF\xFF", 4, "\xD0\x07"},
    {"time_div_2000_kept", 15, "\xD0\x07", 4, "\xD0\x07"},
    {"sync_channel_none", 12, std::string("\0", 1), 4, "\1"},
    {"sync_channel_two", 12, "\3", 4, "\1"},
    {"sync_channel_above_count", 12, "\4", 2, "\1"},
    {"sync_channel_bit_7", 12, "\x80", 4, "\1"},
    {"sync_channel_d_kept", 12, "\x08", 4, "\x08"},
    {"toggle_byte_2", 4, "\2", 4, "\1"},
    {"toggle_byte_ff", 21, "\xFF", 4, "\1"},
    {"sync_level_9", 14, "\x09", 4, "\1"},
    {"channel_mask_any", 13, "\x5A", 4, "\x5A"},
    {"skip_count_any", 17, "\xFF\xFF", 4, "\xFF\xFF"},
};

class SettingsRange : public SettingsFile, public ::testing::WithParamInterface<OutOfRange> {};

TEST_P(SettingsRange, IsBroughtIntoRangeInMemoryOnly) {
    const OutOfRange& c = GetParam();
    core::hardware_config.channel_count = c.channel_count;
    std::string image = custom_image();
    image.replace(c.offset, c.bytes.size(), c.bytes);
    SettingsRecord record;
    std::memcpy(&record, image.data(), sizeof record);
    record.checksum = core::settings_checksum(record);
    image = bytes_of(record);
    const std::string loaded = load(image);
    EXPECT_EQ(loaded.substr(c.offset, c.expected.size()), c.expected);
    EXPECT_EQ(read_file(dat()), image);
    // Everything else as read.
    std::string rest = loaded;
    rest.replace(c.offset, c.expected.size(), c.bytes);
    EXPECT_EQ(rest.substr(0, 68), image.substr(0, 68));
}

INSTANTIATE_TEST_SUITE_P(Values, SettingsRange, ::testing::ValuesIn(OUT_OF_RANGE),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// One rule for replacing a file: a link to a regular file is followed and
// that file keeps its mode; the mode of anything else is never copied.
TEST_F(SettingsFile, ALinkToARegularFileStaysAndTheFileKeepsItsMode) {
    const fs::path real = dir_.path() / "elsewhere.dat";
    shell_test::write_file(real, custom_image());
    ::chmod(real.c_str(), 0600);
    fs::create_symlink(real, dat());
    core::settings_load();
    core::settings.zoom_x2 = 0;
    ASSERT_EQ(core::settings_save(), 0);
    EXPECT_TRUE(fs::is_symlink(dat()));
    EXPECT_EQ(mode_of(real), 0600u);
    EXPECT_EQ(shell_test::read_file(real).size(), 70u);
    EXPECT_NE(shell_test::read_file(real), custom_image());
}

TEST_F(SettingsFile, ALinkToADeviceStaysAndTheDeviceIsWrittenWhereItIs) {
    // A scratch copy of /dev/null (1,3): the device is no file to replace.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
    const fs::path node = dir_.path() / "null";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    fs::create_symlink(node, dat());
    core::settings_load();  // not a regular file: the defaults, written to the device
    EXPECT_EQ(bytes_of(core::settings), shell_test::default_settings_image());
    EXPECT_EQ(core::settings_save(), 0);
    EXPECT_TRUE(fs::is_symlink(dat()));
    EXPECT_TRUE(fs::is_character_file(node));
    EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"kalvero.dat", "null"}));
}

}  // namespace
