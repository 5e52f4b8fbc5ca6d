// The headless frontend: no window and no sound. Input comes from a script,
// one event a line; events are delivered, and dumps taken, only while the
// program waits for input (ProgramIsWaiting in frontend.h, or a sleep of the
// program until input or a deadline). The clock is virtual: it moves a
// millisecond per such waiting query, with each read of the retrace status,
// with delays and with `wait` lines; a sleep moves it to its deadline, or
// takes the next line of the script when that comes first (a `wait` line
// spans as many sleeps as fall within it). `dump screen` writes the full
// view's canvas itself, in RGBA, while the full view is shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::headless {

enum class EventKind {
    Key,       // character and scan
    Press,     // button
    Release,   // button
    Move,      // dx, dy
    Wait,      // seconds
    DumpText,  // file
    DumpAttributes,
    DumpScreen,
    DumpPrinter,
};

struct Event {
    EventKind kind = EventKind::Key;
    uint8_t character = 0;
    uint8_t scan = 0;
    int button = 0;  // 0 left, 1 right
    int dx = 0, dy = 0;
    double seconds = 0;
    std::string file;
    int line = 0;  // script line it came from
};

// Parses a script. `type TEXT` becomes one key event per character and a click
// a press then a release. On a bad line returns false with a message naming it.
bool ParseScript(std::string_view text, std::vector<Event>& events, std::string& error);

// Installs the headless frontend with the parsed events. Relative dump paths
// are taken relative to `baseDirectory`. When the script is used up and the
// program waits again, the program is closed, or its scriptUsedUp hook runs
// instead (ProgramHooks).
void Start(std::vector<Event> events, std::string baseDirectory);

}  // namespace platform::headless
