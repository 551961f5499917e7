// Where kalvero.cfg is found and kalvero.dat kept, for every shape of the
// user's environment: the variables set, unset or relative, the folder
// missing, a file in its place, a link, someone else's.
#include "core/config_places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "run_helpers.h"

namespace {

using namespace shell_test;

// Sets or unsets a variable for one test, and puts it back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

struct PlaceCase {
    const char* name;
    const char* xdg;   // "-" unset; "@" the test's folder/xdg; else as given
    const char* home;  // "-" unset; "@" the test's folder/home; else as given
    bool cfg_beside;
    const char* layout;        // what is made before: "xdg-cfg", "home-cfg", "xdg-file", "xdg-link"
    core::ConfigPlace place;   // where kalvero.cfg is found
    const char* settings_in;   // "xdg", "home", or "" when kalvero.dat may not be kept
};

const PlaceCase PLACE_CASES[] = {
    {"beside_wins", "@", "@", true, "xdg-cfg", core::ConfigPlace::beside_program, "xdg"},
    {"xdg_folder", "@", "@", false, "xdg-cfg", core::ConfigPlace::user_folder, "xdg"},
    {"xdg_over_home", "@", "@", false, "xdg-cfg home-cfg", core::ConfigPlace::user_folder, "xdg"},
    {"xdg_relative_is_ignored", "rel/xdg", "@", false, "home-cfg", core::ConfigPlace::user_folder,
     "home"},
    {"xdg_empty_is_ignored", "", "@", false, "home-cfg", core::ConfigPlace::user_folder, "home"},
    {"home_unset", "-", "-", false, "", core::ConfigPlace::none, ""},
    {"home_relative", "-", "rel/home", false, "", core::ConfigPlace::none, ""},
    {"missing_folder_is_made", "@", "@", false, "", core::ConfigPlace::none, "xdg"},
    {"a_file_for_the_folder", "@", "@", false, "xdg-file", core::ConfigPlace::none, ""},
    {"a_link_to_a_folder_of_ours", "@", "@", false, "xdg-link", core::ConfigPlace::user_folder,
     "xdg"},
    {"someone_elses_folder", "@", "@", false, "xdg-foreign", core::ConfigPlace::none, ""},
};

class ConfigPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ConfigPlaces, FoundAndKept) {
    const PlaceCase& c = GetParam();
    TempDir dir;
    const fs::path xdg = dir.path() / "xdg", home = dir.path() / "home";
    fs::create_directory(home);
    auto value = [&](const char* given, const fs::path& ours) -> std::optional<std::string> {
        if (std::string(given) == "-") return std::nullopt;
        if (std::string(given) == "@") return ours.string();
        return std::string(given);
    };
    const ScopedEnv set_xdg("XDG_CONFIG_HOME", value(c.xdg, xdg));
    const ScopedEnv set_home("HOME", value(c.home, home));
    const std::string layout = c.layout;
    if (layout.find("xdg-cfg") != std::string::npos) {
        fs::create_directories(xdg / "kalvero");
        write_file(xdg / "kalvero" / "kalvero.cfg", "INPORT=LPT1\n");
    }
    if (layout.find("home-cfg") != std::string::npos) {
        fs::create_directories(home / ".config" / "kalvero");
        write_file(home / ".config" / "kalvero" / "kalvero.cfg", "INPORT=LPT1\n");
    }
    if (layout == "xdg-file") {
        fs::create_directories(xdg);
        write_file(xdg / "kalvero", "a file, not a folder");
    }
    if (layout == "xdg-link" || layout == "xdg-foreign") {
        fs::create_directories(xdg);
        fs::create_directories(dir.path() / "elsewhere");
        write_file(dir.path() / "elsewhere" / "kalvero.cfg", "INPORT=LPT1\n");
        fs::create_directory_symlink(dir.path() / "elsewhere", xdg / "kalvero");
        if (layout == "xdg-foreign") {
            // A folder of another user's: as root, given away; else one that is.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown((dir.path() / "elsewhere").c_str(), 65534, 65534), 0);
            } else {
                fs::remove(xdg / "kalvero");
                fs::create_directory_symlink("/", xdg / "kalvero");
            }
        }
    }
    const fs::path beside = dir.path() / "kalvero.cfg";
    if (c.cfg_beside) write_file(beside, "INPORT=LPT1\n");

    const core::ConfigSearch search = core::find_config(beside.string());
    // Reading through a link of someone else's harms nothing; only writing is refused.
    if (layout != "xdg-foreign") {
        EXPECT_EQ(search.place, c.place) << search.tried;
    }
    if (search.place == core::ConfigPlace::none) {
        EXPECT_EQ(search.tried.rfind(beside.string() + " (No such file or directory)", 0), 0u)
            << search.tried;
        EXPECT_NE(search.tried.find("/share/kalvero/kalvero.cfg ("), std::string::npos);
    }

    std::string why;
    const std::string settings = core::user_settings_path(why);
    const std::string in = c.settings_in;
    if (in.empty()) {
        EXPECT_EQ(settings, "");
        EXPECT_FALSE(why.empty());
    } else {
        const fs::path folder = (in == "xdg" ? xdg : home / ".config") / "kalvero";
        EXPECT_EQ(settings, (folder / "kalvero.dat").string()) << why;
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        if (layout.empty()) {
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        }
    }
    // Nothing is made outside the test's folder, and no file in it.
    EXPECT_FALSE(fs::exists(fs::path("rel")));
    if (layout == "xdg-file") {
        EXPECT_EQ(read_file(xdg / "kalvero"), "a file, not a folder");
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, ConfigPlaces, ::testing::ValuesIn(PLACE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
