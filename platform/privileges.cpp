#include "platform/privileges.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/printable_text.h"
#include "platform/startup_report.h"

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

// The user sudo ran for: false with `is_sudo` false when there is none to
// become (not root, root logged in as root, sudo by root), false with
// `is_sudo` true and a reason for IDs that do not name one.
bool sudo_user(uid_t& uid, gid_t& gid, bool& is_sudo, std::string& error) {
    is_sudo = false;
    if (::geteuid() != 0 || ::getuid() != 0) return false;
    const char* sudo_uid = std::getenv("SUDO_UID");
    const char* sudo_gid = std::getenv("SUDO_GID");
    if (sudo_uid == nullptr && sudo_gid == nullptr) return false;  // root logged in as root
    unsigned u = 0, g = 0;
    if (!parse_id(sudo_uid, u) || !parse_id(sudo_gid, g)) {
        is_sudo = true;
        error = "cannot give up root: SUDO_UID=" + printable_text(sudo_uid ? sudo_uid : "") +
                " SUDO_GID=" + printable_text(sudo_gid ? sudo_gid : "") + " name no user and group";
        return false;
    }
    if (u == 0) return false;  // sudo by root
    is_sudo = true;
    uid = u;
    gid = g;
    return true;
}

[[noreturn]] void end_with(const std::string& error) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::fflush(stderr);
    startup_report_ended(1);
    std::_Exit(1);
}

// The supplementary groups `uid` has by the user database; its own group
// alone when it has no entry there.
std::vector<gid_t> groups_of(uid_t uid, gid_t gid) {
    std::vector<gid_t> groups{gid};
    const passwd* user = ::getpwuid(uid);
    if (user == nullptr) return groups;
    int count = 64;
    for (int attempt = 0; attempt < 4; ++attempt) {
        groups.assign(static_cast<size_t>(count), 0);
        int found = count;
        if (::getgrouplist(user->pw_name, gid, groups.data(), &found) >= 0) {
            groups.resize(static_cast<size_t>(found));
            return groups;
        }
        count = found > count ? found : count * 2;
    }
    return {gid};
}

}  // namespace

bool drop_borrowed_privileges(std::string& error) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (uid == ::geteuid() && gid == ::getegid()) return true;
    return become(uid, gid, error);
}

bool give_up_root(std::string& error) {
    uid_t uid = 0;
    gid_t gid = 0;
    bool is_sudo = false;
    if (!sudo_user(uid, gid, is_sudo, error)) return !is_sudo;
    return become(uid, gid, error);
}

SudoUserRights::SudoUserRights() {
    uid_t uid = 0;
    gid_t gid = 0;
    bool is_sudo = false;
    std::string error;
    if (!sudo_user(uid, gid, is_sudo, error)) {
        if (is_sudo) end_with(error);
        return;
    }
    saved_gid_ = ::getegid();
    const int count = ::getgroups(0, nullptr);
    saved_groups_.assign(static_cast<size_t>(count > 0 ? count : 0), 0);
    if (count > 0 && ::getgroups(count, saved_groups_.data()) != count) saved_groups_.clear();
    const std::vector<gid_t> groups = groups_of(uid, gid);
    active_ = true;
    // The groups and the group first: once the user is no longer root it may
    // change neither.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(-1, gid, -1) != 0 ||
        ::setresuid(-1, uid, -1) != 0)
        end_with(std::string("cannot take the rights of the sudo user: ") + std::strerror(errno));
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ::getresgid(&rg, &eg, &sg) != 0 || eu != uid ||
        eg != gid || ::geteuid() != uid)
        end_with("cannot take the rights of the sudo user: the IDs did not change");
}

SudoUserRights::~SudoUserRights() {
    if (!active_) return;
    if (::setresuid(-1, 0, -1) != 0 || ::setresgid(-1, saved_gid_, -1) != 0 ||
        ::setgroups(saved_groups_.size(), saved_groups_.data()) != 0)
        end_with(std::string("cannot return from the rights of the sudo user: ") +
                 std::strerror(errno));
}

void give_up_root_or_exit() {
    std::string error;
    if (!give_up_root(error)) end_with(error);
}

}  // namespace platform
