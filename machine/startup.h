// Bringing the virtual PC up: command-line flags, settings, the memory arena
// and the printer device. The frontend is started after it (frontends/start.h).
#pragma once

#include <string>

namespace platform {

// What a start-up step returns when the program should go on; otherwise the
// exit code to end with.
constexpr int StartGoesOn = -1;

// Says `message` on standard error ("kavelo: ...") and gives the exit code of
// a bad start, 2.
int FailStart(const std::string& message);

// First of all guards the process (close signals caught from here on, its
// memory and descriptors closed to other processes of the user's, print
// drivers among them); then handles --help and --version, reads the settings
// and the arguments and readies the devices.
// Returns -1 when the program should go on, otherwise the exit code to end with
// (0 after --help or --version, 2 after a bad setting or argument).
int StartMachine(int argc, char** argv);

}  // namespace platform
