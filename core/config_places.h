#pragma once
// Where kalvero.cfg is read from and kalvero.dat is kept.
//
// kalvero.cfg is looked up in three places, the first that has one wins:
//   1. beside the program (its path with ".cfg"): the build tree, a portable
//      copy, a link of its own with a configuration of its own;
//   2. the user's folder, $XDG_CONFIG_HOME/kalvero/kalvero.cfg (when that
//      variable is unset, empty or relative: $HOME/.config/kalvero/, and
//      nothing when HOME is not absolute either);
//   3. the installed default, PREFIX/share/kalvero/kalvero.cfg, PREFIX being
//      the folder above the one the program's binary lies in.
// A place that has no such file (ENOENT, ENOTDIR) is passed over; one that
// has a file the program may not read ends the search with that error, so a
// configuration of the user's is never silently replaced by another.
//
// kalvero.dat lies beside the program when its kalvero.cfg did, else in the
// user's folder, made with mode 0700 when it is missing, and only when it is
// a folder of this user's; otherwise the settings live in memory only.
#include <string>

namespace core {

enum class ConfigPlace : unsigned char { beside_program, user_folder, installed_default, none };

struct ConfigSearch {
    ConfigPlace place = ConfigPlace::none;
    std::string cfg_path;  // the file found; empty when none was
    std::string tried;     // each path looked at, with why it was not used
};

// The program's own path: argv[0] when it names a path (has a "/"), else the
// running binary's (/proc/self/exe). A link keeps its own name, so kalvero.cfg
// beside a link is that link's.
std::string program_path_of(const char* argv0);

// The user's configuration folder ($XDG_CONFIG_HOME/kalvero or
// $HOME/.config/kalvero), empty when the environment gives neither.
std::string user_config_folder();

// PREFIX/share/kalvero of the running binary; empty when it cannot be told.
std::string installed_data_folder();

// Looks for kalvero.cfg; `program_cfg` is the path beside the program (may be
// empty when the program's path did not fit).
ConfigSearch find_config(const std::string& program_cfg);

// Makes the user's folder ready for kalvero.dat and returns the file's path,
// or an empty string (with the reason in `why`) when it may not be used.
std::string user_settings_path(std::string& why);

}  // namespace core
