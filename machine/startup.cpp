#include "machine/startup.h"

#include <fcntl.h>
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

constexpr int GoOn = -1;
constexpr int BadStart = 2;

int Fail(const std::string& message) {
    std::fprintf(stderr, "kavelo: %s\n", message.c_str());
    return BadStart;
}

}  // namespace

int StartMachine(int argc, char** argv) {
    const char* name = argc > 0 ? argv[0] : "kavelo";
    const std::span<char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0);
    for (const char* argument : arguments) {
        const std::string_view arg = argument;
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText(name).c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("KAVELO %.*s\n", static_cast<int>(ProgramVersion.size()),
                        ProgramVersion.data());
            return 0;
        }
    }
    std::string error;
    if (!ReadSettings(error) || !ReadArguments(arguments, error)) return Fail(error);
    InstallCloseSignals();
    SetVideoPacing(TheSettings.speed);
    dos::ResetDos();
    ResetMachine();
    // The catalogue is printed without a printer.
    if (TheSettings.run == RunKind::Program) printer::Open();
    return GoOn;
}

}  // namespace platform
