#pragma once
// The round trip to the other player through the room server: a ping of the link's own every
// second, which the other player's link answers with a pong of the same number, smoothed as ENet
// smooths its own. The pings also keep the connection from falling silent while a host waits.
// It reads a steady clock to time the pings: it lies outside the deterministic line (HACKING.md).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace session {

class RoomRoundTrip {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    RoomRoundTrip() : due_(now_()) {}
    // Where the time is read (the steady clock unless a test gives its own); a ping is due now.
    void timeBy(Now now);

    // A new other player: what was measured of the last one no longer holds; a ping is due now.
    void startAgain();
    // A ping is due now (the link came back, and wants a measure soon).
    void pingNow() { due_ = now_(); }
    // The number of the ping to send now, when one is due.
    std::optional<std::uint32_t> due();
    // How long until the next ping is due, in whole milliseconds.
    int msUntilDue() const;
    // The other player answered the ping `number`.
    void answered(std::uint32_t number);

    int ms() const;
    int varianceMs() const;

private:
    Now now_ = Clock::now;
    std::uint32_t next_ = 0;
    Clock::time_point due_;
    std::map<std::uint32_t, Clock::time_point> out_;  // sent, not answered yet: a few, the last
    bool measured_ = false;
    double ms_ = 0, varianceMs_ = 0;
};

}  // namespace session
