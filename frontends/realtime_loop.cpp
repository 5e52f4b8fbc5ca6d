#include "frontends/realtime_loop.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"

namespace platform {
namespace {

using HostClock = RealtimeLoop::Clock;

constexpr auto IdleSleep = std::chrono::milliseconds(1);
constexpr auto HoldSleep = std::chrono::milliseconds(10);
// Time the program spent away from the video bus is not saved up as credit
// beyond this much, or a transition after a pause would run unpaced.
constexpr auto BusSlack = std::chrono::milliseconds(5);

int ButtonPresses() {
    const auto& counters = TheMachine.mouse.counters;
    return counters[0].presses + counters[1].presses;
}

}  // namespace

void StartLoop(RealtimeLoop& loop, void (*service)(HostClock::time_point now)) {
    loop = RealtimeLoop{};
    loop.started = true;
    loop.busTime = HostClock::now();
    loop.service = service;
}

void WaitUntil(RealtimeLoop& loop, HostClock::time_point deadline) {
    for (;;) {
        const auto now = HostClock::now();
        loop.service(now);
        if (now >= deadline) return;
        std::this_thread::sleep_for(std::min<HostClock::duration>(deadline - now, IdleSleep));
    }
}

void LoopInputQuery(RealtimeLoop& loop) {
    if (!loop.started) return;
    loop.service(HostClock::now());
    const auto& keys = TheMachine.keyboard;
    if (ProgramIsWaiting() && keys.count == 0 && !keys.scanPending) {
        std::this_thread::sleep_for(IdleSleep);
    }
}

void LoopPaceVideo(RealtimeLoop& loop) {
    const auto owed = std::chrono::nanoseconds(TheMachine.activity.busNanos);
    TheMachine.activity.busNanos = 0;
    if (!loop.started) return;
    const auto now = HostClock::now();
    loop.busTime = std::max(loop.busTime, now - BusSlack) + owed;
    WaitUntil(loop, loop.busTime);
}

void LoopDelay(RealtimeLoop& loop, uint32_t milliseconds) {
    if (!loop.started) return;
    WaitUntil(loop, HostClock::now() + std::chrono::milliseconds(milliseconds));
}

void HoldUntilDismissed(RealtimeLoop& loop, bool (*dismissed)()) {
    if (!loop.started) return;
    keyboard::Flush();
    const int presses = ButtonPresses();
    while (keyboard::QueueEmpty() && ButtonPresses() == presses && !dismissed()) {
        loop.service(HostClock::now());
        std::this_thread::sleep_for(HoldSleep);
    }
}

}  // namespace platform
