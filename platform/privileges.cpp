#include "platform/privileges.h"

#include "platform/startup_report.h"

#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// A user or group number as sudo writes it; -1 ("unchanged" to the kernel)
// and anything that is not a plain number are refused.
bool parse_id(const char* text, unsigned& value) {
    if (text == nullptr || *text == '\0') return false;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end && value != static_cast<unsigned>(-1);
}

bool become(uid_t uid, gid_t gid, std::string& error) {
    const bool root = ::geteuid() == 0;
    if ((root && ::setgroups(0, nullptr) != 0) || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
        error = std::string("cannot give up privileges: ") + std::strerror(errno);
        return false;
    }
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ::getresgid(&rg, &eg, &sg) != 0 || ru != uid ||
        eu != uid || su != uid || rg != gid || eg != gid || sg != gid) {
        error = "cannot give up privileges: the IDs did not change";
        return false;
    }
    if (uid != 0 && ::setuid(0) == 0) {
        error = "cannot give up privileges: root could be taken back";
        return false;
    }
    return true;
}

}  // namespace

bool drop_borrowed_privileges(std::string& error) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (uid == ::geteuid() && gid == ::getegid()) return true;
    return become(uid, gid, error);
}

bool give_up_root(std::string& error) {
    if (::geteuid() != 0 || ::getuid() != 0) return true;
    const char* sudo_uid = std::getenv("SUDO_UID");
    const char* sudo_gid = std::getenv("SUDO_GID");
    if (sudo_uid == nullptr && sudo_gid == nullptr) return true;  // root logged in as root
    unsigned uid = 0, gid = 0;
    if (!parse_id(sudo_uid, uid) || !parse_id(sudo_gid, gid)) {
        error = std::string("cannot give up root: SUDO_UID=") + (sudo_uid ? sudo_uid : "") +
                " SUDO_GID=" + (sudo_gid ? sudo_gid : "") + " name no user and group";
        return false;
    }
    if (uid == 0) return true;  // sudo by root
    return become(uid, gid, error);
}

void give_up_root_or_exit() {
    std::string error;
    if (give_up_root(error)) return;
    std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
    startup_report_ended(1);
    std::_Exit(1);
}

}  // namespace platform
