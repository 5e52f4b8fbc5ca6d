// KAVELO: a GIF picture viewer and cataloguer for VGA and MCGA.
#include "frontends/start.h"
#include "machine/program_hooks.h"
#include "machine/settings.h"
#include "machine/startup.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    // The machine's calls into the program, handed over before anything runs.
    platform::InstallProgramHooks({
        .closeRequested = shell::SaveAtTheEnd,
        .nameInUse = shell::NameInCatalogue,
        .scriptUsedUp = nullptr,
    });
    if (const int exitCode = platform::StartMachine(argc, argv); exitCode >= 0) return exitCode;
    // The catalogue is printed without a screen, a printer or input.
    if (platform::TheSettings.run != platform::RunKind::Program) {
        return shell::PrintCatalogue(platform::TheSettings.run == platform::RunKind::CatalogueJson);
    }
    if (const int exitCode = platform::StartFrontend(); exitCode >= 0) return exitCode;
    shell::RunProgram();
}
