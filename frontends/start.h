// Choosing and starting the frontend that shows the virtual PC, once the
// machine is up: the program's entry calls it, no other code knows the
// frontends.
#pragma once

namespace platform {

// The frontend the settings name; by default the window where a display can be
// reached, else the terminal the program was started in, if any, else the
// window's reason. Returns -1 when the program should go on, otherwise the exit
// code to end with (2 when no frontend could be started, with a message).
int StartFrontend();

}  // namespace platform
