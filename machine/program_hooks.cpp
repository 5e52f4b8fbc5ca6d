/*
 * Holds the one installed hook set; each install overwrites it whole, and readers share it by
 * reference.
 */
#include "machine/program_hooks.h"

namespace platform {
namespace {

ProgramHooks Installed;

}  // namespace

void InstallProgramHooks(const ProgramHooks& hooks) {
    Installed = hooks;
}

const ProgramHooks& InstalledHooks() {
    return Installed;
}

}  // namespace platform
