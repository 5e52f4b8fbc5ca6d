// The seam between the devices and the frontend that shows the machine.
//
// Devices report what the program does: a keyboard, mouse or clock query, any
// other device access, and video-bus traffic. The frontend chosen at start-up
// answers: it delivers input while the program waits, keeps the clock, paces
// video traffic and presents frames. Exactly one frontend is active.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace platform {

struct Frontend {
    // The program polled the keyboard, the mouse or the clock.
    void (*inputQuery)() = nullptr;
    // Video-bus time owed exceeds the pacing quantum (window frontend only).
    void (*paceVideo)() = nullptr;
    // A blocking delay of the speaker and timer device.
    void (*delay)(uint32_t milliseconds) = nullptr;
    // The program has nothing to do until input comes or the machine's clock
    // (ClockMicros) reaches `deadlineMicros`: sleep (present what changed
    // first), and return once a key, a mouse motion or a button came, or at
    // the deadline; returning early is harmless, the program asks again.
    void (*waitForInput)(uint64_t deadlineMicros) = nullptr;
    // The speaker's frequency changed (0: silent).
    void (*toneChanged)() = nullptr;
    // The program is ending on an error whose message is on the screen: keep
    // showing it until the user dismisses it (a key, a click, the window's
    // close). Frontends without a person watching return at once.
    void (*holdFinalScreen)() = nullptr;
    // The program is ending: flush, close windows.
    void (*shutdown)() = nullptr;
    // A file that child programs' standard output and error are appended to,
    // when they must not reach the program's own (a terminal it draws on);
    // nullptr: they share the program's.
    const char* childOutput = nullptr;
    // The frontend draws on the terminal of the program's standard streams:
    // messages for standard error wait until it has given the terminal back.
    bool drawsOnTheTerminal = false;
    // A script drives the machine (headless): the clock is virtual, and the
    // printed bytes are kept for the script's dumps.
    bool scripted = false;
};

// Installs the frontend whose operations the devices call.
void InstallFrontend(const Frontend& frontend);
// How every frontend starts: the machine's clock and the printer's copy set
// as the frontend needs them, then InstallFrontend.
void StartFrontend(const Frontend& frontend);
const Frontend& ActiveFrontend();

// A run of this many keyboard, mouse or clock queries with no other device
// access between them means the program is waiting for the user (a single
// check, such as the Esc test of a decode, is far shorter).
constexpr uint32_t QueryRunToWait = 64;
inline bool ProgramIsWaiting() {
    return TheMachine.activity.queryRun >= QueryRunToWait;
}

// Called by the devices. A query extends the run of queries; any other access
// ends it.
void NoteInputQuery();
inline void NoteDeviceAccess() {
    TheMachine.activity.queryRun = 0;
}

// Called by the keyboard's WaitForInput: a close asked for by a signal is
// acted on, then the frontend waits (a frontend without the operation is
// polled once instead).
void NoteInputWait(uint64_t deadlineMicros);

// Video-bus cost of one access that moves `bytes` bytes; lets the window
// frontend model the speed of a period video bus.
void NoteVideoAccess(uint32_t bytes);

// Pacing: nanoseconds of period bus time per access and per byte, scaled by the
// speed setting; zero when pacing is off.
void SetVideoPacing(double speed);

// The program asked to be closed from outside (window closed, Ctrl+C,
// SIGTERM, SIGHUP, the end of a headless script). Stops a child program that
// is running, runs the program's closeRequested hook (ProgramHooks), then ends
// the program with exit code 0 (1 when an error has been reported).
[[noreturn]] void RequestClose();

// SIGINT, SIGTERM and SIGHUP ask the program to close at its next keyboard,
// mouse or clock query, whichever frontend runs; a second one ends it at once.
// They are unblocked, should the program have been started with them blocked.
// SIGPIPE is ignored: a printer without a reader is reported, not fatal.
void InstallCloseSignals();
// True once such a signal has arrived.
bool CloseSignalled();

}  // namespace platform
