#include "frontends/realtime_loop.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

namespace platform {
namespace {

constexpr auto IdleSleep = std::chrono::milliseconds(1);
constexpr auto HoldSleep = std::chrono::milliseconds(10);
// Time the program spent away from the video bus is not saved up as credit
// beyond this much, or a transition after a pause would run unpaced.
constexpr auto BusSlack = std::chrono::milliseconds(5);

// One frontend runs at a time, so there is one loop.
struct Loop {
    RealtimeFrontend frontend;
    bool started = false;
    bool closing = false;
    RealtimeClock::time_point lastPump{};
    // How far the period video bus has got: real time may not be behind it.
    RealtimeClock::time_point busTime{};
};

Loop TheLoop;

int ButtonPresses() {
    const auto& counters = TheMachine.mouse.counters;
    return counters[0].presses + counters[1].presses;
}

// The program's close hook may poll again; it is asked once, unless nobody
// is left to answer it.
void CloseIfAsked() {
    const RealtimeFrontend& f = TheLoop.frontend;
    if (!f.closeAsked()) return;
    if (TheLoop.closing && (f.unattended == nullptr || !f.unattended())) return;
    TheLoop.closing = true;
    RequestClose();
}

// Keeps the frontend alive: input at most every PumpPeriod, then what is due.
void Service(RealtimeClock::time_point now) {
    if (now - TheLoop.lastPump >= PumpPeriod) {
        TheLoop.lastPump = now;
        TheLoop.frontend.pump(now);
        CloseIfAsked();
    }
    TheLoop.frontend.present(now);
}

// Sleeps until `deadline` while the frontend is serviced.
void WaitUntil(RealtimeClock::time_point deadline) {
    for (;;) {
        const auto now = RealtimeClock::now();
        Service(now);
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<RealtimeClock::duration>(deadline - now, IdleSleep));
    }
}

void InputQuery() {
    if (!TheLoop.started) return;
    Service(RealtimeClock::now());
    const auto& keys = TheMachine.keyboard;
    if (ProgramIsWaiting() && keys.count == 0 && !keys.scanPending) {
        std::this_thread::sleep_for(IdleSleep);
    }
}

void PaceVideo() {
    const auto owed = std::chrono::nanoseconds(TheMachine.activity.busNanos);
    TheMachine.activity.busNanos = 0;
    if (!TheLoop.started) return;
    const auto now = RealtimeClock::now();
    TheLoop.busTime = std::max(TheLoop.busTime, now - BusSlack) + owed;
    WaitUntil(TheLoop.busTime);
}

void Delay(uint32_t milliseconds) {
    if (!TheLoop.started) return;
    WaitUntil(RealtimeClock::now() + std::chrono::milliseconds(milliseconds));
}

// The frontend's own sleep; what it fetched may ask the program to close.
void WaitForInput(uint64_t deadlineMicros) {
    if (!TheLoop.started) return;
    TheLoop.frontend.waitForInput(deadlineMicros);
    TheLoop.lastPump = RealtimeClock::now();
    CloseIfAsked();
}

void ToneChanged() {
    if (TheLoop.started) TheLoop.frontend.toneChanged();
}

// The last screen stays, drawn and answering, until a key, a click or a
// close asked for.
void HoldFinalScreen() {
    if (!TheLoop.started) return;
    TheLoop.frontend.repaint();
    keyboard::Flush();
    const int presses = ButtonPresses();
    while (keyboard::QueueEmpty() && ButtonPresses() == presses && !TheLoop.frontend.closeAsked()) {
        Service(RealtimeClock::now());
        std::this_thread::sleep_for(HoldSleep);
    }
}

}  // namespace

void StopRealtimeFrontend() {
    if (!TheLoop.started) return;
    TheLoop.started = false;
    TheLoop.frontend.shutdown();
}

void StartRealtimeFrontend(const RealtimeFrontend& frontend) {
    TheLoop = Loop{.frontend = frontend, .started = true, .busTime = RealtimeClock::now()};
    StartFrontend(Frontend{
        .inputQuery = InputQuery,
        .paceVideo = PaceVideo,
        .delay = Delay,
        .waitForInput = frontend.waitForInput != nullptr ? WaitForInput : nullptr,
        .toneChanged = ToneChanged,
        .holdFinalScreen = HoldFinalScreen,
        .shutdown = StopRealtimeFrontend,
        .childOutput = frontend.childOutput,
        .drawsOnTheTerminal = frontend.drawsOnTheTerminal,
    });
    frontend.present(RealtimeClock::now());
}

}  // namespace platform
