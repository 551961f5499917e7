// Finding and loading the libsigrok module. Its place is fixed when the suite
// is built, never taken from the environment: in the build tree, the module
// built there; anywhere else, the installed one, found from the installed
// program's own place (bin/ and lib/kalvero/modules/ under one prefix), so that
// `make install PREFIX=...` and the package both find theirs.
#include "platform/sigrok_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

namespace platform {

namespace {

std::string real_path(const char* path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string module_path() {
    const std::string program = real_path("/proc/self/exe");
    const std::string build_tree = real_path(LA_BUILD_TREE);
    if (!program.empty() && !build_tree.empty() &&
        program.compare(0, build_tree.size() + 1, build_tree + "/") == 0)
        return LA_SIGROK_MODULE_IN_BUILD_TREE;
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return LA_SIGROK_MODULE_INSTALLED;
    return program.substr(0, slash + 1) + LA_SIGROK_MODULE_FROM_PROGRAM;
}

struct LoadedModule {
    const SigrokModule* module = nullptr;
    std::string error;
};

LoadedModule load() {
    LoadedModule loaded;
    const std::string path = module_path();
    // Lazy, as a program that links libsigrok binds it: binding every name
    // of its two dozen libraries now cost 3 ms before the first sample.
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        loaded.error = "USB logic analysers need libsigrok, which could not be loaded (" +
                       std::string(why != nullptr ? why : path) + ")";
        return loaded;
    }
    // Kept loaded for the process: its session threads and devices live in it.
    const auto entry = reinterpret_cast<SigrokModuleEntry>(dlsym(handle, SIGROK_MODULE_ENTRY));
    const SigrokModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->abi != SIGROK_MODULE_ABI) {
        loaded.error = path + " is not the libsigrok module of this build";
        return loaded;
    }
    loaded.module = module;
    return loaded;
}

}  // namespace

const SigrokModule* sigrok_module(std::string& error) {
    static const LoadedModule loaded = load();
    if (loaded.module == nullptr) error = loaded.error;
    return loaded.module;
}

}  // namespace platform
