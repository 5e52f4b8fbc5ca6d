// The terminal frontend: the virtual PC in the terminal the program was
// started from, over SSH too. Text mode is drawn in the terminal's cells,
// pictures with chafa in the best form the terminal offers; keys and the
// terminal's mouse reports become BIOS keys and mouse-driver motion. The clock
// is real time and video traffic is paced as in the window.
#pragma once

#include <string>

namespace platform::terminal {

// Standard input and output are both a terminal.
bool HaveTerminal();

// Takes over the terminal and installs the terminal frontend. False, with a
// message for the user, when there is no terminal or it cannot be used.
bool Start(std::string& error);

}  // namespace platform::terminal
