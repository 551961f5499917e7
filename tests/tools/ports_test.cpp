// kvtool ports over a device folder of the stand-in kernel's placeholders
// and a sysfs of our own: which ports it lists, the line for each, who may
// use them, and that it opens none.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "tests/support/stub_kernel.h"
#include "tool_dir.h"

namespace tools_test {
namespace {

class Ports : public ToolDir {
  protected:
    void SetUp() override {
        ToolDir::SetUp();
        fs::permissions(dir_, fs::perms(0755));
        fs::create_directories(path("dev"));
        fs::permissions(path("dev"), fs::perms(0755));
        // A parallel port, a USB adapter, an ACM modem, a UART on ttyS1, a
        // ttyS2 without one, a pseudo-terminal, and a plain file named like a port.
        for (const char* name : {"parport0", "ttyUSB0", "ttyACM3", "ttyS1", "ttyS2", "pts0"}) {
            write_text("dev/" + std::string(name), "");
            fs::permissions(path("dev/" + std::string(name)), fs::perms(0666));
        }
        write_text("dev/ttyUSBfake", "");
        for (const auto& [name, type] : {std::pair{"ttyS1", "4"}, std::pair{"ttyS2", "0"}}) {
            fs::create_directories(path("sys/class/tty/" + std::string(name)));
            write_text("sys/class/tty/" + std::string(name) + "/type", std::string(type) + "\n");
            write_text("sys/class/tty/" + std::string(name) + "/port", "0x2F8\n");
        }
    }
    Ran ports(const std::string& as_user = "") const {
        std::string env = "env";
        for (const auto& [name, value] : test_support::stub_env(path("dev").string(), "const:0"))
            env += " " + name + "='" + value + "'";
        env += " KVSTUB_LOG=" + path("stub.log").string();
        // The other user first: the stand-in kernel goes under kvtool only.
        return sh(as_user + " " + env + " " + KVTOOL_PROGRAM + " ports --dev " +
                  path("dev").string() + " --sys " + path("sys").string());
    }
    // The line of a device libsigrok found, by its sigrok: name.
    static std::string sigrok_line(const std::string& out, const std::string& name) {
        const size_t at = out.find("\n" + name + " ");
        if (at == std::string::npos) return "";
        return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    }
    std::string line_of(const std::string& out, const std::string& name) const {
        const size_t at = out.find(path("dev/" + name).string() + " ");
        if (at == std::string::npos) return "";
        return out.substr(at, out.find('\n', at) - at);
    }
};

TEST_F(Ports, ListsThePortsWithTheirLinesAndOpensNone) {
    const Ran r = ports();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string dev = path("dev").string();
    EXPECT_NE(line_of(r.out, "parport0").find("parallel LA_LPT1=" + dev + "/parport0"),
              std::string::npos)
        << r.out;
    // The serial ports in order: the UART, the USB adapter, the ACM modem.
    EXPECT_NE(line_of(r.out, "ttyS1").find("LA_COM1=" + dev + "/ttyS1"), std::string::npos)
        << r.out;
    EXPECT_NE(line_of(r.out, "ttyUSB0").find("LA_COM2=" + dev + "/ttyUSB0"), std::string::npos)
        << r.out;
    EXPECT_NE(line_of(r.out, "ttyACM3").find("LA_COM3=" + dev + "/ttyACM3"), std::string::npos)
        << r.out;
    for (const char* name : {"parport0", "ttyS1", "ttyUSB0", "ttyACM3"})
        EXPECT_NE(line_of(r.out, name).find("you may use it"), std::string::npos) << name;
    // No UART behind ttyS2, no port at all behind the others.
    for (const char* name : {"ttyS2", "pts0", "ttyUSBfake"})
        EXPECT_EQ(line_of(r.out, name), "") << name;
    // The four ports, then libsigrok's devices: its demo device is on every machine.
    EXPECT_NE(sigrok_line(r.out, "sigrok:demo"), "") << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.begin() + r.out.find("sigrok:"), '\n'), 4) << r.out;
    EXPECT_EQ(read_text(path("stub.log")), "");  // nothing was opened
}

TEST_F(Ports, APortOfAGroupTheUserIsNotInSaysWhichGroup) {
    const group* dialout = ::getgrnam("dialout");
    if (::geteuid() != 0 || dialout == nullptr) GTEST_SKIP() << "needs root and the group dialout";
    ASSERT_EQ(::chown(path("dev/ttyUSB0").c_str(), 0, dialout->gr_gid), 0);
    fs::permissions(path("dev/ttyUSB0"), fs::perms(0660));
    fs::permissions(path("dev/ttyS1"), fs::perms(0600));
    const Ran r = ports("setpriv --reuid=65534 --regid=65534 --clear-groups");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        line_of(r.out, "ttyUSB0").find("needs the group dialout: sudo usermod -aG dialout $USER"),
        std::string::npos)
        << r.out;
    EXPECT_NE(line_of(r.out, "ttyS1").find("not for you"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "ttyACM3").find("you may use it"), std::string::npos) << r.out;
}

// Under sudo (root, with the sudo user in SUDO_UID and SUDO_GID) the ports are
// looked at as that user: a port only root may use is not for them, where
// root's own look said "you may use it" of everything. IDs that name no user
// end it before anything is looked at, in one line.
TEST_F(Ports, UnderSudoTheUserWhoRanItLooks) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr || nobody->pw_uid == 0)
        GTEST_SKIP() << "needs root and the user nobody";
    fs::permissions(path("dev/ttyS1"), fs::perms(0600));
    const std::string sudo = "SUDO_UID=" + std::to_string(nobody->pw_uid) +
                             " SUDO_GID=" + std::to_string(nobody->pw_gid);
    const Ran r = ports("env " + sudo);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(line_of(r.out, "ttyS1").find("not for you"), std::string::npos) << r.out;
    EXPECT_NE(line_of(r.out, "ttyUSB0").find("you may use it"), std::string::npos) << r.out;
    EXPECT_NE(sigrok_line(r.out, "sigrok:demo").find("you may use it"), std::string::npos) << r.out;
    // Root itself, logged in as root, keeps root.
    EXPECT_NE(line_of(ports().out, "ttyS1").find("you may use it"), std::string::npos);

    const Ran bad = ports("env SUDO_UID=x SUDO_GID=" + std::to_string(nobody->pw_gid));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "kvtool: cannot give up root: SUDO_UID=x SUDO_GID=" +
                           std::to_string(nobody->pw_gid) + " name no user and group\n");
    EXPECT_EQ(bad.out, "");
}

TEST_F(Ports, NoPortsIsSaid) {
    fs::create_directories(path("empty"));
    const Ran r =
        kvtool("ports --dev " + path("empty").string() + " --sys " + path("sys").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out.substr(0, r.out.find('\n') + 1),
        "no parallel port and no serial port with modem lines in " + path("empty").string() + "\n");
    // A logic analyser libsigrok finds is still listed: here its demo device.
    EXPECT_NE(
        sigrok_line(r.out, "sigrok:demo")
            .find("sigrok   LA_LPT1=sigrok:demo                Demo device (8 logic channels): "
                  "you may use it"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(kvtool("ports extra").status, 2);
}

// A folder that is not there lists no port, but saying "no port" would
// hide the typing error: one line naming it, exit 1.
TEST_F(Ports, AFolderThatIsNotThereIsAnError) {
    const std::string sys = path("sys").string(), dev = path("dev").string();
    const std::string missing = path("missing").string(), file = path("dev/ttyUSB0").string();
    struct Case {
        std::string arguments;
        std::string error;
    };
    const Case cases[] = {
        {"--dev " + missing + " --sys " + sys,
         missing + ": cannot list the folder (No such file or directory)"},
        {"--dev " + file + " --sys " + sys, file + ": cannot list the folder (Not a directory)"},
        {"--dev " + dev + " --sys " + missing,
         missing + ": cannot look at the folder (No such file or directory)"},
        {"--dev " + dev + " --sys " + file, file + ": not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Ran r = kvtool("ports " + c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kvtool: " + c.error + "\n");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
}  // namespace tools_test
