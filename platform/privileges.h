#pragma once
// Who the programs run as. A program started set-uid or set-gid gives up the
// borrowed identity before it reads any variable or file: raw ports need sudo.
// Under sudo, root is kept only for the start-up's raw-port permissions
// (ioperm) and then given up for the user who ran sudo. Every drop is verified:
// all three user and group IDs changed, and root cannot be taken back.
#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

// Set-uid or set-gid (real and effective IDs differ): back to the real IDs.
// False with a reason when the drop fails or cannot be verified.
bool drop_borrowed_privileges(std::string& error);

// Root under sudo: the user of SUDO_UID and SUDO_GID from now on. Nothing to do
// when not root, or root with no sudo user. False with a reason for IDs that do
// not parse or are -1, or a drop that fails or cannot be verified.
bool give_up_root(std::string& error);

// While one lives, files are opened with the rights of the user who ran sudo:
// the effective user and group and the supplementary groups become that
// user's, root stays the saved ID and comes back when it ends. For what is
// read before root is given up (kalvero.cfg, the script): read as the user
// would read it, never as root. Nothing changes when give_up_root would have
// nothing to do; sudo IDs that do not parse, or a switch that fails or cannot
// be verified, end the program with exit code 1 and the reason, as
// give_up_root_or_exit does.
class SudoUserRights {
  public:
    SudoUserRights();
    ~SudoUserRights();
    SudoUserRights(const SudoUserRights&) = delete;
    SudoUserRights& operator=(const SudoUserRights&) = delete;

  private:
    bool active_ = false;
    gid_t saved_gid_ = 0;
    std::vector<gid_t> saved_groups_;
};

// give_up_root, or the program ends with exit code 1 and the reason on
// standard error: running on with privileges it should not have is worse than
// not running. (machine_run has already dropped any borrowed identity.)
void give_up_root_or_exit();

}  // namespace platform
