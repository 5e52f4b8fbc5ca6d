#include "machine/frontend.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "machine/dos.h"
#include "machine/printer.h"
#include "machine/program_hooks.h"

namespace platform {
namespace {

Frontend Active;

// Period video-bus cost: a fixed cost per access and a cost per byte moved,
// so that a full-screen zip (20100 row copies of 320 bytes) takes about two
// seconds and a fade-in (256000 single-byte writes) about one.
constexpr double AccessNanos = 4000;
constexpr double ByteNanos = 300;
// Pacing is paid in slices of this much bus time.
constexpr uint64_t PaceQuantumNanos = 2'000'000;

uint64_t PerAccessNanos = 0;
uint64_t PerByteNanos = 0;

std::atomic<int> CloseSignals{0};
bool Closing = false;

void OnCloseSignal(int signal) {
    if (CloseSignals.fetch_add(1) == 0) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void InstallCloseSignals() {
    CloseSignals = 0;
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    sigset_t closing;
    sigemptyset(&closing);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
        sigaddset(&closing, signal);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A parent may have started the program with them blocked; one already
    // pending arrives now, at the handler.
    sigprocmask(SIG_UNBLOCK, &closing, nullptr);
}

bool CloseSignalled() {
    return CloseSignals.load() != 0;
}

void InstallFrontend(const Frontend& frontend) {
    Active = frontend;
}

void StartFrontend(const Frontend& frontend) {
    TheMachine.clock.isVirtual = frontend.scripted;
    printer::KeepWritten(frontend.scripted);
    if (!frontend.scripted) printer::ForgetWritten();
    InstallFrontend(frontend);
}
const Frontend& ActiveFrontend() {
    return Active;
}

void NoteInputQuery() {
    ++TheMachine.activity.queryRun;
    if (CloseSignalled() && !Closing) RequestClose();
    if (Active.inputQuery) Active.inputQuery();
}

void NoteInputWait(uint64_t deadlineMicros) {
    if (CloseSignalled() && !Closing) RequestClose();
    if (Active.waitForInput == nullptr) {
        NoteInputQuery();
        return;
    }
    Active.waitForInput(deadlineMicros);
    // A wait ends the run of queries: the polls around it are no wait.
    TheMachine.activity.queryRun = 0;
}

void NoteVideoAccess(uint32_t bytes) {
    TheMachine.activity.queryRun = 0;
    if (PerAccessNanos == 0 && PerByteNanos == 0) return;
    TheMachine.activity.busNanos += PerAccessNanos + PerByteNanos * bytes;
    if (TheMachine.activity.busNanos >= PaceQuantumNanos && Active.paceVideo) Active.paceVideo();
}

void SetVideoPacing(double speed) {
    if (speed <= 0) {
        PerAccessNanos = PerByteNanos = 0;
        return;
    }
    PerAccessNanos = static_cast<uint64_t>(AccessNanos / speed);
    PerByteNanos = static_cast<uint64_t>(ByteNanos / speed);
}

void RequestClose() {
    const bool again = std::exchange(Closing, true);
    dos::StopProgram();
    // The hook runs once, even if it waits for input and that input asks to
    // close again.
    const auto closeRequested = InstalledHooks().closeRequested;
    if (!again && closeRequested != nullptr) closeRequested();
    dos::EndProgram(0);
}

}  // namespace platform
