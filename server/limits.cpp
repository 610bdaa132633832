/*
 * Neither counter needs a timer: a call with the current time first refills the tokens or drops
 * the events that are too old, and only then decides.
 */
#include "server/limits.h"

#include <algorithm>

namespace server {

TokenBucket::TokenBucket(double rate, double burst, Time now)
    : rate_(rate), burst_(burst), tokens_(burst), filled_(now) {}

bool TokenBucket::take(Time now) {
    const double seconds = std::chrono::duration<double>(now - filled_).count();
    if (seconds > 0) {
        // With a rate of 2 and a burst of 5, 1 token and 3 seconds give min(5, 7) = 5.
        tokens_ = std::min(burst_, tokens_ + seconds * rate_);
        filled_ = now;
    }
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void RecentEvents::forget(Time now) {
    while (!times_.empty() && now - times_.front() >= span_) times_.pop_front();
}

bool RecentEvents::full(Time now) {
    forget(now);
    return times_.size() >= most_;
}

void RecentEvents::add(Time now) {
    forget(now);
    times_.push_back(now);
    while (times_.size() > most_) times_.pop_front();
}

bool RecentEvents::empty(Time now) {
    forget(now);
    return times_.empty();
}

}  // namespace server
