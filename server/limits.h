#pragma once
// The counters that keep one player, or one address, from taking more than its share: a token
// bucket for the messages of a connection, and a window of recent events (wrong room codes) per
// address. Both are given the time, so that tests drive them with a fake clock.
#include <chrono>
#include <cstddef>
#include <deque>

namespace server {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

// Up to `burst` messages at once, refilled at `rate` a second.
class TokenBucket {
public:
    TokenBucket(double rate, double burst, Time now);
    // Takes one token: false when the bucket is empty (the sender is too fast).
    bool take(Time now);

private:
    double rate_, burst_, tokens_;
    Time filled_;
};

// How many events fell within the last `span`, keeping at most `most` of them.
class RecentEvents {
public:
    RecentEvents(std::size_t most, Clock::duration span) : most_(most), span_(span) {}
    // Whether `most` events already fell within the span before `now`.
    bool full(Time now);
    void add(Time now);
    // Whether no event is left within the span (the record can be dropped).
    bool empty(Time now);

private:
    void forget(Time now);
    std::size_t most_;
    Clock::duration span_;
    std::deque<Time> times_;
};

}  // namespace server
