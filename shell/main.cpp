// KAVELO: a GIF picture viewer and cataloguer for VGA and MCGA.
#include "platform/startup.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (const int exitCode = platform::StartMachine(argc, argv); exitCode >= 0) return exitCode;
    shell::RunProgram();
}
