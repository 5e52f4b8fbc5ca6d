/*
 * Prepares in-process tests of program code. It resets the machine and DOS state, parses a
 * headless script into events and starts the headless frontend on them in the current directory.
 * Only then does it install the hooks, so that a used-up script throws ScriptEnded out of the code
 * under test.
 */
#include "tests/support/machine_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontends/headless.h"
#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/program_hooks.h"
#include "shell/shell.h"

namespace test_support {

namespace {

// Throwing unwinds out of the waiting code to wherever the test catches ScriptEnded.
void ThrowScriptEnded() {
    throw ScriptEnded{};
}

}  // namespace

void StartHeadless(std::string_view script) {
    platform::ResetMachine();
    platform::dos::ResetDos();
    std::vector<platform::headless::Event> events;
    std::string error;
    // A bad script is both a recorded failure and an exception, so nothing starts on a partly
    // parsed script.
    if (!platform::headless::ParseScript(script, events, error)) {
        ADD_FAILURE() << error;
        throw std::invalid_argument(error);
    }
    platform::headless::Start(std::move(events), std::filesystem::current_path().string());
    // As the program's own, but a used-up script ends the code under test.
    platform::InstallProgramHooks({
        .closeRequested = nullptr,
        .nameInUse = shell::NameInCatalogue,
        .scriptUsedUp = ThrowScriptEnded,
    });
}

}  // namespace test_support
