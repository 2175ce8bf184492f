/*
 * Builds the packaged module's paths and looks up symbols in it, keeping one dlopen handle per
 * file path for the life of the test program.
 */
#include "module_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>

namespace wrapper::testing {

std::string clap_module_path() { return std::string(TARNEL_MODULE_OUT_DIR) + "/tarnel.clap"; }
std::string vst3_module_path() {
    return std::string(TARNEL_MODULE_OUT_DIR) + "/tarnel.vst3/Contents/x86_64-linux/tarnel.so";
}

void* module_symbol(const char* name, const std::string& file) {
    static std::map<std::string, void*> handles;
    void*& handle = handles[file];
    // A failed load leaves the stored handle null, so the next call for that path tries again.
    if (!handle) handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    return handle ? dlsym(handle, name) : nullptr;
}

}  // namespace wrapper::testing
