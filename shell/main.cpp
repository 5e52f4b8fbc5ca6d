// KAVELO: a GIF picture viewer and cataloguer for VGA and MCGA.
#include "platform/settings.h"
#include "platform/startup.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (const int exitCode = platform::StartMachine(argc, argv); exitCode >= 0) return exitCode;
    if (platform::TheSettings.run != platform::RunKind::Program) {
        return shell::PrintCatalogue(platform::TheSettings.run == platform::RunKind::CatalogueJson);
    }
    shell::RunProgram();
}
