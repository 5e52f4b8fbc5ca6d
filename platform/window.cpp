// The window frontend's loop. The program busy-polls the keyboard and the
// mouse; each poll lands here, and the frontend pumps the host's events,
// presents frames and, once the program has plainly settled into waiting,
// sleeps a millisecond a poll so that an idle program costs almost nothing.
// Video traffic is paced here too: the devices count the time a period video
// bus would have taken, and real time is made to keep up with it.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/window_internal.h"

namespace platform::window {
namespace {

using namespace std::chrono_literals;

// Host events are fetched at most this often while the program polls.
constexpr auto PumpPeriod = 1ms;
constexpr auto IdleSleep = 1ms;
constexpr auto HoldSleep = 10ms;
// Time the program spent away from the video bus is not saved up as credit
// beyond this much, or a transition after a pause would run unpaced.
constexpr auto BusSlack = 5ms;

struct Loop {
    bool started = false;
    bool closing = false;
    Clock::time_point lastPump{};
    // How far the period video bus has got: real time may not be behind it.
    Clock::time_point busTime{};
};

Loop TheLoop;

void PumpEvents(Clock::time_point now) {
    TheLoop.lastPump = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    AfterEvents();
    if (TheLoop.closing || (!CloseWanted() && !CloseSignalled())) return;
    // The program's close handler may poll again; it must not be asked twice.
    TheLoop.closing = true;
    RequestClose();
}

// Keeps the window alive: events at most every millisecond, frames at most
// every 1/60 s.
void Service(Clock::time_point now) {
    if (now - TheLoop.lastPump >= PumpPeriod) PumpEvents(now);
    PresentIfDue(now);
}

// Sleeps until `deadline` while events are pumped and frames presented.
void WaitUntil(Clock::time_point deadline) {
    for (;;) {
        const auto now = Clock::now();
        Service(now);
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, IdleSleep));
    }
}

void InputQuery() {
    if (!TheLoop.started) return;
    Service(Clock::now());
    const bool waiting = ProgramIsWaiting();
    const auto& keys = TheMachine.keyboard;
    if (waiting && keys.count == 0 && !keys.scanPending) std::this_thread::sleep_for(IdleSleep);
}

void PaceVideo() {
    const auto owed = std::chrono::nanoseconds(TheMachine.activity.busNanos);
    TheMachine.activity.busNanos = 0;
    if (!TheLoop.started) return;
    const auto now = Clock::now();
    TheLoop.busTime = std::max(TheLoop.busTime, now - BusSlack) + owed;
    WaitUntil(TheLoop.busTime);
}

void Delay(uint32_t milliseconds) {
    if (!TheLoop.started) return;
    WaitUntil(Clock::now() + std::chrono::milliseconds(milliseconds));
}

void ToneChanged() {
    if (TheLoop.started) UpdateTone();
}

int ButtonPresses() {
    const auto& counters = TheMachine.mouse.counters;
    return counters[0].presses + counters[1].presses;
}

// The last screen stays in the window, drawn and answering, until a key, a
// click, the window's close or a close signal.
void HoldFinalScreen() {
    if (!TheLoop.started) return;
    keyboard::Flush();
    const int presses = ButtonPresses();
    RequestRepaint();
    while (keyboard::QueueEmpty() && ButtonPresses() == presses && !CloseWanted() &&
           !CloseSignalled()) {
        Service(Clock::now());
        std::this_thread::sleep_for(HoldSleep);
    }
}

void Shutdown() {
    if (!TheLoop.started) return;
    TheLoop.started = false;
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
    Shutdown();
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
    TheMachine.clock.isVirtual = false;
    TheLoop = Loop{};
    TheLoop.started = true;
    TheLoop.busTime = Clock::now();
    // The copy of printed bytes serves only the headless dump.
    printer::KeepWritten(false);
    printer::ForgetWritten();
    InstallFrontend(Frontend{
        .inputQuery = InputQuery,
        .paceVideo = PaceVideo,
        .delay = Delay,
        .toneChanged = ToneChanged,
        .holdFinalScreen = HoldFinalScreen,
        .shutdown = Shutdown,
    });
    PresentIfDue(Clock::now());
    return true;
}

}  // namespace platform::window
