#include "session/room_reconnect.h"

#include <algorithm>

#include "rooms/limits.h"

namespace session {

namespace {

using std::chrono::milliseconds;

// The server's usual wait for a dropped player, until it says how long it holds a seat.
constexpr auto kUsualHold = std::chrono::seconds(rooms::limits::kRejoinWait.byDefault);
constexpr auto kFirstRetry = milliseconds(250), kLongestRetry = milliseconds(2000);
// A new connection that does not answer the rejoin within this long is given up for the next.
constexpr auto kAnswerWithin = std::chrono::seconds(5);
// The other player's seat held: the wait is kept a little longer than the server said, in case
// its word that it ended is late, but not for ever.
constexpr auto kOtherSlack = std::chrono::seconds(8);
// A paired link hears the other player's messages and pings, or, while his seat is held, the
// server's word of it each second; one that hears nothing this long counts as dropped. (The
// server takes a player silent for 3 s as dropped and says so at once.)
constexpr auto kSilentAfter = std::chrono::seconds(6);

int msBetween(RoomClock::time_point now, RoomClock::time_point end) {
    return int(std::max<long long>(0, std::chrono::duration_cast<milliseconds>(end - now).count()));
}

int secondsUp(int ms) { return (ms + 999) / 1000; }

}  // namespace

// ---- The seats held --------------------------------------------------------------------------

SeatHold::SeatHold() : hold_(kUsualHold) {}

void SeatHold::otherAway(std::uint32_t seconds, bool rightAfterLive) {
    // The server holds every dropped seat as long: this link's too, should it drop.
    const RoomClock::duration held = std::chrono::seconds(seconds);
    if (!otherBackBy_ && !rightAfterLive) {
        hold_ = holdLearned_ ? std::max(hold_, held) : held;
        holdLearned_ = true;
    }
    otherBackBy_ = now_() + held;
}

void SeatHold::otherParted() {
    notBack_ = otherBackBy_.has_value();
    otherBackBy_.reset();
}

void SeatHold::startAgain() {
    otherBackBy_.reset();
    notBack_ = false;
}

std::optional<platform::Link::Away> SeatHold::otherAway() const {
    const auto now = now_();
    if (otherBackBy_ && now < *otherBackBy_ + kOtherSlack)
        return platform::Link::Away{false, secondsUp(msBetween(now, *otherBackBy_))};
    return std::nullopt;
}

int SeatHold::silenceLostAfterMs() const {
    return int(std::chrono::duration_cast<milliseconds>(hold_ + kOtherSlack).count());
}

// ---- Taking the seat back --------------------------------------------------------------------

void Reconnection::timeBy(RoomNow now) {
    now_ = std::move(now);
    heardAt_ = now_();
}

bool Reconnection::silent() const { return now_() - heardAt_ >= kSilentAfter; }

void Reconnection::start(RoomClock::duration hold) {
    if (reconnecting_) return;
    reconnecting_ = true;
    giveUpAt_ = now_() + hold;
    nextTry_ = now_();
    retry_ = kFirstRetry;
}

std::optional<int> Reconnection::waitBeforeTry() {
    const auto now = now_();
    if (now < nextTry_) return msBetween(now, std::min(nextTry_, giveUpAt_));
    nextTry_ = now + retry_;
    retry_ = std::min<RoomClock::duration>(retry_ * 2, kLongestRetry);
    return std::nullopt;
}

void Reconnection::asked() { answerBy_ = now_() + kAnswerWithin; }

int Reconnection::msUntilUnanswered() const { return msBetween(now_(), answerBy_); }

int Reconnection::secondsLeft() const { return secondsUp(msBetween(now_(), giveUpAt_)); }

}  // namespace session
