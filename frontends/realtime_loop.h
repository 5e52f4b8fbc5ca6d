// What the frontends a person watches (window, terminal) share: the program's
// polls, waits, delays and paced video traffic all spent keeping the frontend
// serviced, in real time. The program busy-polls; once it has plainly settled
// into waiting, each poll sleeps a millisecond so that an idle program costs
// almost nothing. The devices count the time a period video bus would have
// taken, and real time is made to keep up with it.
#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

using RealtimeClock = std::chrono::steady_clock;

// Host input is fetched at most this often while the program polls.
constexpr auto PumpPeriod = std::chrono::milliseconds(1);

// What a frontend hands the loop: its own parts. The loop answers the
// devices' queries, delays and paced video, holds the final screen, asks the
// program to close, and calls these only while the frontend runs.
struct RealtimeFrontend {
    // Fetches the host's input (at most every PumpPeriod).
    void (*pump)(RealtimeClock::time_point now) = nullptr;
    // Presents what is due.
    void (*present)(RealtimeClock::time_point now) = nullptr;
    // The person asked to close: the window's close, a close signal, a
    // terminal hung up. The program is asked once (its close hook may poll
    // again) ...
    bool (*closeAsked)() = nullptr;
    // ... unless nobody is left to answer it (optional).
    bool (*unattended)() = nullptr;
    // The next present draws everything again.
    void (*repaint)() = nullptr;
    // Sleeps until the host sends input or the machine's clock reaches the
    // deadline, with what is due presented (optional: without it a wait for
    // input is the program's usual poll).
    void (*waitForInput)(uint64_t deadlineMicros) = nullptr;
    // The speaker's frequency changed.
    void (*toneChanged)() = nullptr;
    // Closes what the frontend's start opened.
    void (*shutdown)() = nullptr;
    // As in Frontend.
    const char* childOutput = nullptr;
    bool drawsOnTheTerminal = false;
};

// Starts the loop with the machine's clock in real time, installs the
// frontend whose operations run it (StartFrontend), and presents the first
// frame.
void StartRealtimeFrontend(const RealtimeFrontend& frontend);
// Shuts the running real-time frontend down, if one runs.
void StopRealtimeFrontend();

}  // namespace platform
