#pragma once
// Taking a seat back after a drop, and how long the server holds a dropped seat: the link's and,
// while he is away, the other player's. Both read a steady clock to time the tries and the
// waits: they lie outside the deterministic line (HACKING.md).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/link.h"

namespace session {

using RoomClock = std::chrono::steady_clock;
using RoomNow = std::function<RoomClock::time_point()>;

// How long the server holds a dropped player's seat, as it said of the other player's (its
// usual wait until then), and whether the other player's seat is held now. The link tries to
// take its own seat back as long, and waits as long for the other player's return.
class SeatHold {
public:
    SeatHold();
    void timeBy(RoomNow now) { now_ = std::move(now); }

    RoomClock::duration hold() const { return hold_; }
    // The server said the other player's seat is held `seconds` more. Right after this link
    // took its own seat back, that is what is left of the hold, not how long it is.
    void otherAway(std::uint32_t seconds, bool rightAfterLive);
    void otherBack() { otherBackBy_.reset(); }
    // The other player went: after his seat was held, that is his not coming back.
    void otherParted();
    // A new other player: nothing is waited for.
    void startAgain();
    // The host let his guest go: that he did not come back is told no more.
    void letGo() { notBack_ = false; }
    // The other player's seat was held, and given up.
    bool otherNotBack() const { return notBack_; }
    // The other player is away (while the server holds his seat, a little longer in case its
    // word that the hold ended is late, but not for ever).
    std::optional<platform::Link::Away> otherAway() const;
    // How long a silence of the other player may last before the match is lost.
    int silenceLostAfterMs() const;

private:
    RoomNow now_ = RoomClock::now;
    RoomClock::duration hold_;
    bool holdLearned_ = false;
    std::optional<RoomClock::time_point> otherBackBy_;
    bool notBack_ = false;
};

// After a drop (the connection closed, or stayed open and silent): new connections, a new one
// first at once, then after waits that grow to the longest, each asking `rejoin`, for as long
// as the server holds the seat. It also keeps when the server was last heard, for the silence.
class Reconnection {
public:
    Reconnection() : heardAt_(now_()) {}
    void timeBy(RoomNow now);

    // The server was heard just now.
    void heard() { heardAt_ = now_(); }
    // A connection that stays open but brings nothing is as good as dropped.
    bool silent() const;

    bool reconnecting() const { return reconnecting_; }
    // The seat dropped: the tries begin, and last `hold`.
    void start(RoomClock::duration hold);
    // The seat was taken back, or given up.
    void stop() { reconnecting_ = false; }
    // The hold is over: no more tries.
    bool over() const { return now_() >= giveUpAt_; }
    // How long to wait for the next try; nothing when one is due now (and the one after is timed).
    std::optional<int> waitBeforeTry();
    // A new connection asked `rejoin` just now: it must answer soon.
    void asked();
    // The new connection has not answered in time: it is as good as none.
    bool unanswered() const { return now_() >= answerBy_; }
    int msUntilUnanswered() const;
    // What is left of the hold, in whole seconds up.
    int secondsLeft() const;

private:
    RoomNow now_ = RoomClock::now;
    RoomClock::time_point heardAt_;
    bool reconnecting_ = false;
    RoomClock::time_point giveUpAt_, nextTry_, answerBy_;
    RoomClock::duration retry_{};
};

}  // namespace session
