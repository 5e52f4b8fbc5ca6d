// The window frontend's loop: each poll of the program pumps the host's events
// and presents frames (the waiting and pacing rules are the real-time loop's);
// a wait for input sleeps until the display sends something.
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontends/realtime_loop.h"
#include "frontends/window_internal.h"
#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/printer.h"

namespace platform::window {
namespace {

// Events at most every millisecond (the loop's PumpPeriod); frames at most
// every 1/60 s (PresentIfDue).
void PumpEvents(Clock::time_point) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    AfterEvents();
}

constexpr uint64_t MaxSleepMicros = 500'000;

// Sleeps until the display sends something or the deadline. On X the
// program sleeps in poll() on the display's connection: SDL's own wait would
// have each event that comes during it send the window a wake-up event
// through a second connection, one more wake-up, and one that fails (and ends
// the program) when the window is closed before the server takes it.
// Elsewhere SDL's wait serves; a close signal does not end it, so it sleeps
// at most MaxSleep at a time.
bool SleepForEvents(int milliseconds) {
    const int connection = DisplayConnection();
    if (connection < 0) {
        SDL_Event event;
        const bool woken = SDL_WaitEventTimeout(&event, milliseconds) != 0;
        if (woken) HandleEvent(event);
        PumpEvents(Clock::now());
        return woken;
    }
    pollfd display{connection, POLLIN, 0};
    const bool woken = ::poll(&display, 1, milliseconds) != 0;
    PumpEvents(Clock::now());
    return woken;
}

bool CloseAsked() {
    return CloseWanted() || CloseSignalled();
}

void WaitForInput(uint64_t deadlineMicros) {
    PumpEvents(Clock::now());
    PresentNow(Clock::now());
    for (;;) {
        if (!keyboard::QueueEmpty() || CloseAsked()) return;
        const uint64_t now = ClockMicros();
        if (now >= deadlineMicros) return;
        const uint64_t wake =
            std::min({deadlineMicros, NextPresentMicros(now), now + MaxSleepMicros});
        const auto milliseconds = static_cast<int>((std::max(wake, now + 1) - now + 999) / 1000);
        const bool woken = SleepForEvents(milliseconds);
        PresentNow(Clock::now());
        if (woken) return;
    }
}

void Shutdown() {
    CloseSound();
    // SDL would wait for ever for a destroyed window to be unmapped before
    // taking it down; the display lets go of it when the process ends.
    if (WindowGone()) return;
    CloseScreen();
    StopWatching();
    SDL_Quit();
}

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

bool Start(std::string& error) {
    StopRealtimeFrontend();
    if (!HaveDisplay()) {
        error =
            "KAVELO needs a display to open its window (DISPLAY or WAYLAND_DISPLAY is not set); "
            "to run without one, set KAVELO_FRONTEND=headless";
        return false;
    }
    // Ctrl+C and SIGTERM close the program cleanly (InstallCloseSignals), not SDL.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    // When the display cannot be reached, SDL falls back to a driver that
    // draws nowhere; a window nobody can see is a failure, unless asked for.
    const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && std::getenv("SDL_VIDEODRIVER") == nullptr) {
        error =
            "cannot open the window: the display cannot be reached; to run without one, set "
            "KAVELO_FRONTEND=headless";
        SDL_Quit();
        return false;
    }
    if (!OpenScreen(error)) {
        SDL_Quit();
        return false;
    }
    StartFrames();
    ResetInput();
    OpenSound();
    // The last screen is held until a key, a click, the window's close or a
    // close signal.
    StartRealtimeFrontend({
        .pump = PumpEvents,
        .present = PresentIfDue,
        .closeAsked = CloseAsked,
        .repaint = RequestRepaint,
        .waitForInput = WaitForInput,
        .toneChanged = UpdateTone,
        .shutdown = Shutdown,
    });
    return true;
}

}  // namespace platform::window
