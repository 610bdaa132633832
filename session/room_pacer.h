#pragma once
// What a player sends its room server, kept within the rate the server takes: the server lets a
// connection send so many messages a second on average, with bursts of so many, and closes one
// that sends more (rooms/limits.h). The pacer keeps a little inside both, so that the driver,
// which plays as fast as it can, is never cut off; a match in real time sends about 32 a second.
// It reads a steady clock to count the allowance back in: it lies outside the deterministic line
// (HACKING.md).
#include <chrono>
#include <functional>

namespace session {

class RoomPacer {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // Up to `burst` messages at once, refilled at `perSecond`.
    RoomPacer(double perSecond, double burst);
    // Within the room server's default limits.
    static RoomPacer forRoomServer();
    // Where the time is read (the steady clock unless a test gives its own); the allowance is
    // counted from now on.
    void timeBy(Now now);

    // How long the next message must wait, in whole milliseconds (0: it may go now).
    int msBeforeNext();
    // A message goes now.
    void spend();
    // A new connection: the server counts afresh, from a whole burst.
    void startAgain() { allowance_ = burst_; }

private:
    void refill();

    double perSecond_, burst_;
    Now now_ = Clock::now;
    double allowance_;  // messages that may go at once
    Clock::time_point refilledAt_;
};

}  // namespace session
