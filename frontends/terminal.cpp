// The terminal frontend's loop, signals and terminal modes. The program
// busy-polls the keyboard and the mouse; each poll lands here, and the
// frontend reads the terminal, draws what changed and, once the program has
// plainly settled into waiting, sleeps a millisecond a poll; a wait for input
// sleeps in poll() on the terminal. Video traffic is paced as in the window. The terminal is given
// back on every way out: the program's end, Ctrl+C, SIGTERM, SIGHUP, a crash signal, and for the
// time of a Ctrl+Z.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#include "frontends/realtime_loop.h"
#include "frontends/terminal.h"
#include "frontends/terminal_internal.h"
#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace platform::terminal {

std::string Out;

namespace {

using namespace std::chrono_literals;

// Sequences of our own, which terminfo has no names for: mouse reports of every
// motion in SGR form, Alt sending Esc first (xterm's metaSendsEscape, saved and
// restored), and the title saved and restored around the run. The cancel byte
// ends any sequence a signal cut short.
constexpr std::string_view EnterModes = "\x1b[22;0t\x1b[?1036s\x1b[?1036h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view LeaveModes = "\x1b[?1006l\x1b[?1003l\x1b[?1036r";
constexpr std::string_view PopTitle = "\x1b[23;0t";
constexpr std::string_view Cancel = "\x18";

// Signals that would end the program with the terminal still taken over.
constexpr std::array<int, 6> CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr std::array<int, 3> CloseSignals{SIGINT, SIGTERM, SIGHUP};

constexpr uint64_t MaxSleepMicros = 50'000;
// Bytes read from the terminal and not yet made into keys or mouse events.
std::string Incoming;

// What the signal handlers use: written before they are installed, read only.
struct Modes {
    termios original{};
    termios raw{};
    std::string enter;
    std::string leave;
    std::string childOutput;
};

Modes TheModes;

std::atomic<int> CloseRequests{0};
std::atomic<bool> HungUp{false};
std::atomic<bool> Resized{false};
std::atomic<bool> Resumed{false};
std::atomic<bool> TakenOver{false};

struct SavedAction {
    int signal = 0;
    struct sigaction action {};
};
std::array<SavedAction, CrashSignals.size() + CloseSignals.size() + 3> SavedActions{};

// write() until everything is out; safe in a signal handler.
void WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Safe in a signal handler: only write() and tcsetattr().
void GiveBack() {
    if (!TakenOver.exchange(false)) return;
    WriteAll(TheModes.leave.data(), TheModes.leave.size());
    tcsetattr(STDIN_FILENO, TCSADRAIN, &TheModes.original);
}

void TakeOver() {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &TheModes.raw);
    WriteAll(TheModes.enter.data(), TheModes.enter.size());
    TakenOver = true;
}

// What gives the terminal back; `eraser` removes the pictures kept apart from
// the cells. Signals wait while it changes, since their handlers read it.
void SetLeaveSequence(const std::string& eraser) {
    sigset_t all, previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    TheModes.leave = std::string(Cancel) + eraser + Caps.plain + std::string(LeaveModes) +
                     Caps.resetCursorShape + Caps.showCursor + Caps.leaveScreen +
                     std::string(PopTitle);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void OnClose(int signal) {
    if (signal == SIGHUP) HungUp = true;
    if (CloseRequests.fetch_add(1) == 0) return;
    // A second request ends the program at once.
    GiveBack();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnCrash(int signal) {
    GiveBack();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnSuspend(int) {
    GiveBack();
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);
    // Stopped until SIGCONT; the loop takes the terminal over again.
    struct sigaction action {};
    action.sa_handler = OnSuspend;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    Resumed = true;
}

void OnResize(int) {
    Resized = true;
}

void OnContinue(int) {
    Resumed = true;
}

void InstallSignalHandlers() {
    std::size_t saved = 0;
    auto install = [&saved](int signal, void (*handler)(int)) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        SavedActions[saved].signal = signal;
        sigaction(signal, &action, &SavedActions[saved++].action);
    };
    for (const int signal : CloseSignals) install(signal, OnClose);
    for (const int signal : CrashSignals) install(signal, OnCrash);
    install(SIGTSTP, OnSuspend);
    install(SIGWINCH, OnResize);
    install(SIGCONT, OnContinue);
}

void RestoreSignalHandlers() {
    for (auto& saved : SavedActions) {
        if (saved.signal != 0) sigaction(saved.signal, &saved.action, nullptr);
        saved = SavedAction{};
    }
}

// Raw input, but Ctrl+C, Ctrl+Z and Ctrl+\ keep their signals.
termios RawMode(const termios& original) {
    termios raw = original;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// The driver log: $XDG_STATE_HOME/kavelo/drivers.log, or under
// ~/.local/state; nowhere when neither can be made.
std::string ChildOutputPath() {
    namespace fs = std::filesystem;
    fs::path directory;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state != nullptr && state[0] == '/') {
        directory = state;
    } else if (home != nullptr && home[0] != '\0') {
        directory = fs::path(home) / ".local" / "state";
    } else {
        return "/dev/null";
    }
    directory /= "kavelo";
    std::error_code error;
    fs::create_directories(directory, error);
    if (error || !fs::is_directory(directory, error)) return "/dev/null";
    return (directory / "drivers.log").string();
}

void PumpInput(Clock::time_point now) {
    if (Resumed.exchange(false)) {
        TakeOver();
        RequestRepaint();
    }
    if (Resized.exchange(false)) RequestRepaint();
    if (!HungUp && ReadInput(Incoming, 0ms)) HandleInput(Incoming, now);
    ExpireInput(now);
}

void Present(Clock::time_point now) {
    if (!HungUp) PresentIfDue(now);
}

// Sleeps in poll() on the terminal until bytes come or the deadline, waking
// at least every MaxSleep for the Esc delay, signals and the screen.
void WaitForInput(uint64_t deadlineMicros) {
    PumpInput(Clock::now());
    Present(Clock::now());
    if (!keyboard::QueueEmpty() || HungUp) return;
    const uint64_t now = ClockMicros();
    if (now >= deadlineMicros) return;
    const uint64_t sleep = std::min<uint64_t>(deadlineMicros - now, MaxSleepMicros);
    const auto timeout = std::chrono::milliseconds((sleep + 999) / 1000);
    if (ReadInput(Incoming, timeout)) HandleInput(Incoming, Clock::now());
    PumpInput(Clock::now());
    Present(Clock::now());
}

// The terminal has no tone of its own: a beep rings its bell.
void ToneChanged() {
    if (TheMachine.speaker.frequency == 0) return;
    Out += '\a';
    FlushOutput();
}

// A close signal or the terminal's hang-up; as in the window, the last screen
// is held until a key, a click or one of these.
bool CloseAsked() {
    return CloseRequests.load() != 0 || HungUp;
}

// The terminal is gone: nobody can answer the program's close hook.
bool Gone() {
    return HungUp;
}

void Shutdown() {
    if (!HungUp) FlushOutput();
    StopPictures();
    GiveBack();
    RestoreSignalHandlers();
}

void GiveBackAtExit() {
    GiveBack();
}

}  // namespace

void FlushOutput() {
    if (!HungUp) WriteAll(Out.data(), Out.size());
    Out.clear();
}

TerminalSize CurrentSize() {
    winsize size{};
    TerminalSize result;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        result.width = size.ws_col;
        result.height = size.ws_row;
        result.pixelWidth = size.ws_xpixel;
        result.pixelHeight = size.ws_ypixel;
    }
    return result;
}

bool ReadInput(std::string& bytes, std::chrono::milliseconds timeout) {
    bytes.clear();
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return false;
    std::array<char, 4096> buffer;
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        HungUp = true;  // the terminal is gone
        return false;
    }
    if (got < 0) return false;
    bytes.assign(buffer.data(), static_cast<std::size_t>(got));
    return true;
}

bool HaveTerminal() {
    return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
}

bool Start(std::string& error) {
    StopRealtimeFrontend();
    if (!HaveTerminal()) {
        error = "the terminal frontend needs standard input and output to be a terminal";
        return false;
    }
    if (!LoadCapabilities(error)) return false;
    if (tcgetattr(STDIN_FILENO, &TheModes.original) != 0) {
        error = "cannot read the terminal's settings";
        return false;
    }
    TheModes.raw = RawMode(TheModes.original);
    TheModes.enter = Caps.enterScreen + std::string(EnterModes) + Caps.clear;
    TheModes.childOutput = ChildOutputPath();
    CloseRequests = 0;
    HungUp = Resized = Resumed = false;
    static bool atExitRegistered = false;
    if (!std::exchange(atExitRegistered, true)) std::atexit(GiveBackAtExit);
    InstallSignalHandlers();
    SetLeaveSequence("");
    TakeOver();

    const bool trueColour = [] {
        const char* colourTerm = std::getenv("COLORTERM");
        const std::string_view value = colourTerm ? colourTerm : "";
        return value == "truecolor" || value == "24bit";
    }();
    std::string early;
    const PictureForm form = DetectPictureForm(early);
    StartPictures(form, trueColour);
    std::string eraser;
    ErasePictures(eraser);
    SetLeaveSequence(eraser);
    StartFrames(trueColour);
    ResetInput();
    Incoming.clear();
    if (!early.empty()) HandleInput(early, Clock::now());
    StartRealtimeFrontend({
        .pump = PumpInput,
        .present = Present,
        .closeAsked = CloseAsked,
        .unattended = Gone,
        .repaint = RequestRepaint,
        .waitForInput = WaitForInput,
        .toneChanged = ToneChanged,
        .shutdown = Shutdown,
        .childOutput = TheModes.childOutput.c_str(),
        .drawsOnTheTerminal = true,
    });
    return true;
}

}  // namespace platform::terminal
