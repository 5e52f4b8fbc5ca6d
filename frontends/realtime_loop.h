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

struct RealtimeLoop {
    using Clock = std::chrono::steady_clock;

    bool started = false;
    bool closing = false;
    Clock::time_point lastPump{};
    // How far the period video bus has got: real time may not be behind it.
    Clock::time_point busTime{};
    // Fetches the frontend's input (at most every PumpPeriod) and presents
    // what is due.
    void (*service)(Clock::time_point now) = nullptr;
};

// Host input is fetched at most this often while the program polls.
constexpr auto PumpPeriod = std::chrono::milliseconds(1);

// Starts a run of the loop now.
void StartLoop(RealtimeLoop& loop, void (*service)(RealtimeLoop::Clock::time_point now));
// Sleeps until `deadline` while the frontend is serviced.
void WaitUntil(RealtimeLoop& loop, RealtimeLoop::Clock::time_point deadline);
// The frontend operations of the same names.
void LoopInputQuery(RealtimeLoop& loop);
void LoopPaceVideo(RealtimeLoop& loop);
void LoopDelay(RealtimeLoop& loop, uint32_t milliseconds);
// The last screen stays, serviced, until a key, a click or `dismissed()`.
void HoldUntilDismissed(RealtimeLoop& loop, bool (*dismissed)());

}  // namespace platform
