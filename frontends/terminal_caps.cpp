// What the terminal can do, from its terminfo entry through ncurses: the
// sequences to take the screen over and give it back, to move the cursor and
// set colours, and the sequences its keys send.
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "frontends/terminal_internal.h"
#include "machine/keyboard.h"
// Last: terminfo defines its capabilities' names as macros.
#include <curses.h>
#include <term.h>

namespace platform::terminal {

// Filled by LoadCapabilities, which resets it first, so a second load does not keep the key
// sequences of an earlier one.
Capabilities Caps;

namespace {

// A key the terminfo entry names, and the BIOS code it gives.
struct NamedKey {
    const char* capability;
    uint8_t character;
    uint8_t scan;
};

// Each key the terminfo entry may name, with the character and scan code it pushes; character 0
// marks a key that has only a scan code, while Enter and Backspace also carry 13 and 8.
constexpr std::array<NamedKey, 25> TerminfoKeys{{
    {"kcuu1", 0, keyboard::ScanUp},
    {"kcud1", 0, keyboard::ScanDown},
    {"kcub1", 0, keyboard::ScanLeft},
    {"kcuf1", 0, keyboard::ScanRight},
    {"khome", 0, keyboard::ScanHome},
    {"kend", 0, keyboard::ScanEnd},
    {"kpp", 0, keyboard::ScanPageUp},
    {"knp", 0, keyboard::ScanPageDown},
    {"kich1", 0, keyboard::ScanInsert},
    {"kdch1", 0, keyboard::ScanDelete},
    {"kf1", 0, keyboard::ScanF1},
    {"kf2", 0, keyboard::ScanF1 + 1},
    {"kf3", 0, keyboard::ScanF1 + 2},
    {"kf4", 0, keyboard::ScanF1 + 3},
    {"kf5", 0, keyboard::ScanF1 + 4},
    {"kf6", 0, keyboard::ScanF1 + 5},
    {"kf7", 0, keyboard::ScanF1 + 6},
    {"kf8", 0, keyboard::ScanF1 + 7},
    {"kf9", 0, keyboard::ScanF1 + 8},
    {"kf10", 0, keyboard::ScanF1 + 9},
    {"kf11", 0, 133},
    {"kf12", 0, 134},
    {"kcbt", 0, 15},  // Shift+Tab
    {"kent", 13, 28},
    {"kbs", 8, 14},
}};

// A string capability, empty when the terminal has none.
std::string Get(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr gives null when the entry lacks the capability and (char*)-1 when the name is not a
    // string capability; both become empty.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// An empty template appends nothing, so a missing colour or cursor-shape capability silently draws
// without it; cup takes row first, then column.
void AppendParameterised(std::string& out, const std::string& capability, int a, int b = 0) {
    if (capability.empty()) return;
    if (const char* text = tiparm(capability.c_str(), a, b)) out += text;
}

// Raw parameterised templates, expanded by tiparm on each append.
std::string MoveCapability;
std::string ForegroundCapability;
std::string BackgroundCapability;
std::string ShapeCapability;

}  // namespace

bool LoadCapabilities(std::string& error) {
    int status = 0;
    // With a status pointer, setupterm reports a missing or unusable entry here instead of
    // printing and exiting.
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        const char* name = std::getenv("TERM");
        error = std::string("the terminal type '") + (name ? name : "") +
                "' has no terminfo entry (set TERM to one, such as xterm-256color)";
        return false;
    }
    MoveCapability = Get("cup");
    // Every draw positions the cursor, so an entry without cup cannot be used at all.
    if (MoveCapability.empty()) {
        error = "the terminal cannot move its cursor (its terminfo entry has no 'cup')";
        return false;
    }
    ForegroundCapability = Get("setaf");
    BackgroundCapability = Get("setab");
    ShapeCapability = Get("Ss");
    Caps = Capabilities{};
    // Keypad-transmit mode starts with the screen so keys send the sequences the entry lists; on
    // leaving it ends before the screen is restored.
    Caps.enterScreen = Get("smcup") + Get("smkx");
    Caps.leaveScreen = Get("rmkx") + Get("rmcup");
    Caps.clear = Get("clear");
    Caps.plain = Get("sgr0");
    Caps.blink = Get("blink");
    Caps.bold = Get("bold");
    Caps.reverse = Get("rev");
    Caps.hideCursor = Get("civis");
    Caps.showCursor = Get("cnorm");
    // Se is taken only when Ss exists to change the shape in the first place.
    Caps.resetCursorShape = ShapeCapability.empty() ? std::string() : Get("Se");
    // A missing colors count reads as -1 or -2, so 8 is assumed.
    Caps.colours = tigetnum("colors") > 0 ? tigetnum("colors") : 8;
    for (const auto& key : TerminfoKeys) {
        std::string bytes = Get(key.capability);
        // Keys the entry does not name are left out; the decoder then matches the longest sequence
        // among those kept.
        if (!bytes.empty()) Caps.keys.push_back({std::move(bytes), key.character, key.scan});
    }
    return true;
}

void AppendMoveTo(std::string& out, int row, int column) {
    AppendParameterised(out, MoveCapability, row, column);
}

void AppendForeground(std::string& out, int ansiColour) {
    AppendParameterised(out, ForegroundCapability, ansiColour);
}

void AppendBackground(std::string& out, int ansiColour) {
    AppendParameterised(out, BackgroundCapability, ansiColour);
}

void AppendCursorShape(std::string& out, int shape) {
    AppendParameterised(out, ShapeCapability, shape);
}

}  // namespace platform::terminal
