// The calls that run upward, from the virtual PC to the program on it. The
// program hands them over once, in main, before anything runs (tests and
// fuzzing do the same with their own); a hook left empty is not called.
#pragma once

#include "machine/dos_names.h"

namespace platform {

struct ProgramHooks {
    // The program was asked to close from outside (the window closed, Ctrl+C,
    // SIGTERM, SIGHUP, the end of a headless script): what it does first, such
    // as saving. Runs once; the program then ends (RequestClose).
    void (*closeRequested)() = nullptr;
    // Whether a DOS name of the current directory is still in use by the
    // program: no new alias takes such a name, and the name file keeps its
    // link (dos::SaveNameFile).
    dos::NameInUse nameInUse = nullptr;
    // A headless script is used up and the program waits again: called
    // instead of closing the program (tests turn it into an exception).
    void (*scriptUsedUp)() = nullptr;
};

void InstallProgramHooks(const ProgramHooks& hooks);
const ProgramHooks& InstalledHooks();

}  // namespace platform
