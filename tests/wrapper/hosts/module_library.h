#pragma once
// The built module, loaded once per test program (as a host loads it) from the packaged
// output folder.
#include <string>

namespace wrapper::testing {

// A symbol of the loaded module, or null. Loads on first use; fails the test when the module
// cannot be loaded.
void* module_symbol(const char* name, const std::string& file);

std::string clap_module_path();
std::string vst3_module_path();

}  // namespace wrapper::testing
