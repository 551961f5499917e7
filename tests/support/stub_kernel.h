#pragma once
// The stand-in kernel (stub_kernel.cpp) for tests that run a program on the
// real ppdev and tty paths: where the library is, a folder of placeholder
// devices, and the environment that puts it under a program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace test_support {

inline std::string stub_kernel_library() {
    return std::string(LA_BINARY_DIR) + "/tests/libkvstub.so";
}

// Placeholders for a parallel port, a USB serial adapter and a pseudo-terminal
// without modem lines in `dir`, each a file the stub answers for.
inline void make_stub_devices(const std::string& dir) {
    for (const char* name : {"parport9", "ttyUSB9", "pts9"}) {
        std::ofstream(dir + "/" + name).flush();
        ::chmod((dir + "/" + name).c_str(), 0666);
    }
}

// The variables that load the stub over `dir` with `scene`. A sanitizer's
// runtime wants to come first among the libraries; the stub is loaded first
// on purpose, so ASan is told not to mind.
inline std::map<std::string, std::string> stub_env(const std::string& dir, const std::string& scene) {
    std::map<std::string, std::string> env{{"LD_PRELOAD", stub_kernel_library()},
                                           {"KVSTUB_DIR", dir},
                                           {"KVSTUB_SCENE", scene}};
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") +
                          (asan != nullptr && asan[0] != '\0' ? ":" : "") +
                          "verify_asan_link_order=0";
    return env;
}

}  // namespace test_support
