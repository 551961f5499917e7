// Who the analyser runs as: a set-uid copy gives up the borrowed identity
// before it reads its script, and root under sudo is given up for the sudo
// user, verified, or the program does not run.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "run_helpers.h"

namespace {

namespace fs = std::filesystem;
using shell_test::RunAs;
using shell_test::RunResult;

// Prepares a directory that programs running under another user's IDs can use, and finds those
// IDs. The tests need real root: they give files to root, start the program as someone else and
// play the part of sudo. Without root they are skipped, not failed.
class Privileges : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a set-uid copy and to play sudo";
        ASSERT_TRUE(shell_test::unprivileged_ids(nobody_uid_, nobody_gid_));
        // The programs started here end up without root, so another user must be able to enter
        // this directory and create files in it.
        fs::permissions(dir_.path(), fs::perms::all);
    }
    fs::path file(const std::string& name) const { return dir_.path() / name; }
    shell_test::TempDir dir_;
    uid_t nobody_uid_ = 0;
    gid_t nobody_gid_ = 0;
};

TEST_F(Privileges, ASetUidCopyReadsNothingAsRoot) {
    // A root-only file whose first line a parse error would show.
    shell_test::write_file(file("secret.txt"), "the-secret-line\n");
    ::chmod(file("secret.txt").c_str(), 0600);
    // A real copy, because the owner and mode set next must not touch the built program.
    fs::copy_file(shell_test::built_kalvero(), file("kalvero"));
    // The owner comes before the mode: on Linux a chown clears the set-uid bit, so the other order
    // would leave an ordinary program and the test would prove nothing.
    ASSERT_EQ(::chown(file("kalvero").c_str(), 0, 0), 0);
    ::chmod(file("kalvero").c_str(), 04755);
    shell_test::write_file(file("kalvero.cfg"), shell_test::good_config());
    // Started by the unprivileged user, the copy has that user as its real ID and root as its
    // effective one. Only the effective ID could open the script.
    const RunResult r = shell_test::run_program(
        file("kalvero").string(), file("kalvero").string(), {},
        {{"LA_VIDEO", "headless"}, {"LA_SCRIPT", file("secret.txt").string()}}, dir_.path(),
        dir_.path(), RunAs::unprivileged);
    EXPECT_EQ(r.exit_code, 2);
    // The script's text must not leak through a parse error; the next check shows that the open
    // itself was refused.
    EXPECT_EQ(r.err.find("the-secret-line"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot read the script"), std::string::npos) << r.err;
}

// The refused pairs run first, while kalvero.dat does not exist yet, so the file examined at the
// end can only come from the last run. The pairs cover a missing ID, trailing letters, and -1,
// which the set-ID calls take as "leave unchanged" and which would therefore keep root.
TEST_F(Privileges, UnderSudoRootIsGivenUpForTheSudoUser) {
    shell_test::KalveroDir dir;
    dir.write_config(shell_test::good_config());
    fs::permissions(dir.path(), fs::perms::all);
    // No user and group to become: refused, the program does not run.
    for (const auto& [uid, gid] : std::vector<std::pair<std::string, std::string>>{
             {"-1", "-1"}, {"1000", ""}, {"12x", "12"}, {"", "65534"}}) {
        SCOPED_TRACE("SUDO_UID=" + uid + " SUDO_GID=" + gid);
        const RunResult r =
            dir.run({{"LA_LPT1", "sim:demo"}, {"SUDO_UID", uid}, {"SUDO_GID", gid}});
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("cannot give up root"), std::string::npos) << r.err;
        // The refusal has to come before the settings file is made, or root would leave one
        // behind.
        EXPECT_FALSE(fs::exists(dir.file("kalvero.dat")));
    }
    // The sudo user's IDs: kalvero.dat is made by that user, not by root.
    const RunResult r = dir.run({{"LA_LPT1", "sim:demo"},
                                 {"SUDO_UID", std::to_string(nobody_uid_)},
                                 {"SUDO_GID", std::to_string(nobody_gid_)}});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    struct stat info {};
    // The owner of a new file is the effective user of the process that made it, so it tells which
    // identity was in force at that moment.
    ASSERT_EQ(::stat(dir.file("kalvero.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody_uid_);
    EXPECT_EQ(info.st_gid, nobody_gid_);
}

// Each block makes one file root-only and leaves the others readable, so the message names the
// file that was refused.
TEST_F(Privileges, UnderSudoTheUsersFilesAreReadWithTheUsersRights) {
    // Files only root may read: refused as they would be to the user who ran sudo.
    const std::map<std::string, std::string> sudo = {{"SUDO_UID", std::to_string(nobody_uid_)},
                                                     {"SUDO_GID", std::to_string(nobody_gid_)}};
    {
        SCOPED_TRACE("kalvero.cfg");
        shell_test::KalveroDir dir;
        dir.write_config(shell_test::good_config());
        ::chmod(dir.file("kalvero.cfg").c_str(), 0600);
        // Opens the directory, not the file: the denial must come from the mode of kalvero.cfg and
        // not from the path to it.
        fs::permissions(dir.path(), fs::perms::all);
        std::map<std::string, std::string> env = sudo;
        env["LA_LPT1"] = "sim:demo";
        const RunResult r = dir.run(env);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        // The short message goes to standard output and the system's reason to standard error, so
        // both streams are checked.
        EXPECT_NE(r.out.find("Error open kalvero.cfg"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("kalvero.cfg (Permission denied)"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.file("kalvero.dat")));
    }
    {
        SCOPED_TRACE("the script");
        shell_test::write_file(file("secret.txt"), "the-secret-line\n");
        ::chmod(file("secret.txt").c_str(), 0600);
        shell_test::write_file(file("kalvero.cfg"), shell_test::good_config());
        // A link is enough here, as no mode changes; kalvero.cfg is placed beside the link.
        fs::create_symlink(shell_test::built_kalvero(), file("kalvero"));
        std::map<std::string, std::string> env = sudo;
        env["LA_VIDEO"] = "headless";
        env["LA_SCRIPT"] = file("secret.txt").string();
        // RunAs::self keeps the test's root identity, as sudo would hand it over, so giving it up
        // is left to the program.
        const RunResult r =
            shell_test::run_program(file("kalvero").string(), file("kalvero").string(), {}, env,
                                    dir_.path(), dir_.path(), RunAs::self);
        // A refused script ends with 2, while a refused kalvero.cfg or a failure to give up root
        // ends with 1.
        EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
        EXPECT_EQ(r.err.find("the-secret-line"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cannot read the script"), std::string::npos) << r.err;
    }
}

}  // namespace
