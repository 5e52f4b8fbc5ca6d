// KAVELO: a GIF picture viewer and cataloguer for VGA and MCGA.
#include "platform/program_hooks.h"
#include "platform/settings.h"
#include "platform/startup.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    // The machine's calls into the program, handed over before anything runs.
    platform::InstallProgramHooks({
        .closeRequested = shell::SaveAtTheEnd,
        .nameInUse = shell::NameInCatalogue,
        .scriptUsedUp = nullptr,
    });
    if (const int exitCode = platform::StartMachine(argc, argv); exitCode >= 0) return exitCode;
    if (platform::TheSettings.run != platform::RunKind::Program) {
        return shell::PrintCatalogue(platform::TheSettings.run == platform::RunKind::CatalogueJson);
    }
    shell::RunProgram();
}
