#include "machine/startup.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/printer.h"
#include "machine/settings.h"
#include "machine/version.h"

namespace platform {
namespace {

// Before any other work, so that no moment of the start is left open: the
// close signals are caught (one that comes now closes the program as soon as
// it can, with exit code 0), and processes of the same user, print drivers
// among them, may neither attach to this one nor open its memory or its
// descriptors through /proc (/proc/PID/mem, /proc/PID/fd/*). Root still can.
void GuardProcess() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    InstallCloseSignals();
}

// A standard descriptor (0, 1, 2) the program was started without gets
// /dev/null before anything else is opened: the next file opened would
// otherwise take its number, and the catalogue printed for "standard output"
// would go into that file. A closed standard output is remembered, so that
// what is printed there fails as a write to it would.
void HoldStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free number: this one, as those below are held.
        const int opened = open("/dev/null", O_RDWR);
        if (opened != descriptor && opened != -1) {
            dup2(opened, descriptor);
            close(opened);
        }
        if (descriptor == STDOUT_FILENO) dos::MarkStandardOutputClosed();
    }
}

// Prints what was asked for on standard output; exit code 1 when it could not
// be written all.
int PrintOut(std::string_view text) {
    if (dos::WriteStandardOutput(text)) return 0;
    std::fprintf(stderr, "kavelo: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

// --help and --version stand alone: anything beside them is refused, as any
// other bad argument is. StartGoesOn when neither is given.
int HelpOrVersion(const char* name, std::span<char* const> arguments) {
    for (const char* argument : arguments) {
        const std::string_view arg = argument;
        if (arg == "--") break;
        if (arg != "--help" && arg != "-h" && arg != "--version") continue;
        for (const char* other : arguments) {
            if (other != argument) {
                return FailStart(std::string(arg) + " takes no other argument, not '" + other +
                                 "'");
            }
        }
        if (arg == "--version") return PrintOut("KAVELO " + std::string(ProgramVersion) + "\n");
        return PrintOut(HelpText(name));
    }
    return StartGoesOn;
}

}  // namespace

int FailStart(const std::string& message) {
    std::fprintf(stderr, "kavelo: %s\n", message.c_str());
    return 2;
}

int StartMachine(int argc, char** argv) {
    GuardProcess();
    HoldStandardDescriptors();
    const char* name = argc > 0 ? argv[0] : "kavelo";
    const std::span<char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0);
    if (const int exitCode = HelpOrVersion(name, arguments); exitCode != StartGoesOn)
        return exitCode;
    std::string error;
    if (!ReadSettings(error) || !ReadArguments(arguments, error)) return FailStart(error);
    // Asked to close before anything was shown: there is nothing to save yet.
    if (CloseSignalled()) return 0;
    SetVideoPacing(TheSettings.speed);
    dos::ResetDos();
    ResetMachine();
    // The catalogue is printed without a printer.
    if (TheSettings.run == RunKind::Program) printer::Open();
    return StartGoesOn;
}

}  // namespace platform
