// Runs program code in-process on the headless machine.
#pragma once

#include <string_view>

namespace test_support {

// Thrown when the script is used up and the code under test waits again.
struct ScriptEnded {};

// Resets the machine and the memory arena and installs the headless frontend
// with a script (the same format as KAVELO_SCRIPT).
void StartHeadless(std::string_view script = "");

}  // namespace test_support
