/*
 * Holds the one Machine record and its clock; real time is measured from StartTime, taken at
 * static initialisation.
 */
#include "machine/machine.h"

#include <chrono>

#include "machine/video.h"

namespace platform {
namespace {
const auto StartTime = std::chrono::steady_clock::now();
}

Machine TheMachine;

void ResetMachine() {
    const bool clockIsVirtual = TheMachine.clock.isVirtual;
    TheMachine = Machine{};
    // The kind of clock survives a reset; every other device starts afresh, then the screen goes
    // back to text mode.
    TheMachine.clock.isVirtual = clockIsVirtual;
    video::SetMode(video::ModeText);
}

uint64_t ClockMicros() {
    if (TheMachine.clock.isVirtual) return TheMachine.clock.virtualMicros;
    const auto elapsed = std::chrono::steady_clock::now() - StartTime;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

}  // namespace platform
