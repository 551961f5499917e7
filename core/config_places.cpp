/*
 * Builds the candidate paths for the configuration and settings files from the environment and
 * /proc/self/exe, then tests them against the file system. find_config tries its places in order
 * and hands back a path, not an open file. user_settings_path is the one function here that
 * changes the disk, since it may make folders. Nothing is cached, so each call looks again.
 */
#include "core/config_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/file_replace.h"
#include "platform/printable_text.h"

namespace core {

namespace {

constexpr char CONFIG_NAME[] = "kalvero.cfg";
constexpr char SETTINGS_NAME[] = "kalvero.dat";
constexpr mode_t PRIVATE_FOLDER_MODE = 0700;

bool is_absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// The folder the user's configuration folders are in: $XDG_CONFIG_HOME, or
// $HOME/.config; a relative value is no value, as the XDG rules say.
std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (is_absolute(xdg)) return xdg;
    const char* home = std::getenv("HOME");
    if (is_absolute(home)) return std::string(home) + "/.config";
    return {};
}

// Purely textual: "/usr/bin" gives "/usr", "/usr" gives "/", and a bare name gives an empty
// string.
std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A place without the file lets the search go on; any other failure ends it.
bool absent(int error) {
    // A name too long or a loop of links counts as absent too; EACCES, or the EINVAL
    // open_regular_file sets for a folder, does not.
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP;
}

void note_tried(std::string& tried, const std::string& path, const char* why) {
    if (!tried.empty()) tried += "; ";
    tried += platform::printable_text(path) + " (" + why + ")";
}

bool make_folder(const std::string& path) {
    // EEXIST is also what mkdir gives when a plain file has the name, so success here does not
    // prove a folder; user_settings_path checks that afterwards.
    return ::mkdir(path.c_str(), PRIVATE_FOLDER_MODE) == 0 || errno == EEXIST;
}

}  // namespace

std::string program_path_of(const char* argv0) {
    if (argv0 != nullptr && std::strchr(argv0, '/') != nullptr) return argv0;
    char binary[PATH_MAX];
    // readlink adds no NUL, so the string is built from the returned length; a failure (-1) gives
    // an empty path.
    const ssize_t length = ::readlink("/proc/self/exe", binary, sizeof binary - 1);
    return std::string(binary, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string user_config_folder() {
    const std::string home = config_home();
    return home.empty() ? home : home + "/kalvero";
}

std::string installed_data_folder() {
    char binary[PATH_MAX];
    if (::realpath("/proc/self/exe", binary) == nullptr) return {};
    // /usr/bin/app gives /usr and so /usr/share/kalvero; for /bin/app the prefix is "/", dropped
    // below to avoid a double slash.
    const std::string prefix = parent_of(parent_of(binary));
    if (prefix.empty()) return {};
    return (prefix == "/" ? std::string() : prefix) + "/share/kalvero";
}

ConfigSearch find_config(const std::string& program_cfg) {
    ConfigSearch search;
    const std::string user = user_config_folder();
    const std::string installed = installed_data_folder();
    const struct {
        ConfigPlace place;
        std::string path;
    } places[] = {
        {ConfigPlace::beside_program, program_cfg},
        {ConfigPlace::user_folder, user.empty() ? user : user + "/" + CONFIG_NAME},
        {ConfigPlace::installed_default,
         installed.empty() ? installed : installed + "/" + CONFIG_NAME},
    };
    for (const auto& [place, path] : places) {
        if (path.empty()) {
            if (place == ConfigPlace::beside_program)
                note_tried(search.tried, "beside the program", "its path is too long");
            continue;
        }
        if (path.size() >= PATH_MAX) {
            note_tried(search.tried, path.substr(0, 40) + "...", "path too long");
            continue;
        }
        // Opened only to prove that it is a readable regular file; `tried` keeps the places passed
        // over even when a later one succeeds.
        const int fd = open_regular_file(path.c_str());
        if (fd >= 0) {
            ::close(fd);
            search.place = place;
            search.cfg_path = path;
            return search;
        }
        // Saved first, because building the note may change errno before absent() looks at it.
        const int error = errno;
        note_tried(search.tried, path,
                   error == EINVAL ? "not a regular file" : std::strerror(error));
        if (!absent(error)) break;
    }
    return search;
}

std::string user_settings_path(std::string& why) {
    const std::string folder = user_config_folder();
    if (folder.empty()) {
        why = "neither XDG_CONFIG_HOME nor HOME is an absolute path";
        return {};
    }
    // sizeof counts the NUL and the 1 is for the slash, so a path that passes also fits a PATH_MAX
    // buffer.
    if (folder.size() + sizeof SETTINGS_NAME + 1 > PATH_MAX) {
        why = "the configuration folder's path is too long";
        return {};
    }
    // The parent comes first because mkdir makes one level only.
    if (!make_folder(parent_of(folder)) || !make_folder(folder)) {
        why = platform::printable_text(folder) + ": " + std::strerror(errno);
        return {};
    }
    // Only a folder of this user's takes the file: not one of someone else's
    // that a link points to, nor a file where the folder should be.
    struct stat info {};
    // stat follows links, so a link to a folder this user owns is accepted.
    if (::stat(folder.c_str(), &info) != 0) {
        why = platform::printable_text(folder) + ": " + std::strerror(errno);
        return {};
    }
    if (!S_ISDIR(info.st_mode)) {
        why = platform::printable_text(folder) + ": not a folder";
        return {};
    }
    if (info.st_uid != ::geteuid()) {
        why = platform::printable_text(folder) + ": not a folder of this user's";
        return {};
    }
    return folder + "/" + SETTINGS_NAME;
}

}  // namespace core
