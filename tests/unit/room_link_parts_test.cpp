// The room link's parts that stand alone: its pace against the room server's own count, what it
// sends again after a drop, and its round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rooms/limits.h"
#include "server/limits.h"
#include "session/resend_buffer.h"
#include "session/room_pacer.h"
#include "session/room_round_trip.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A sender as fast as its pacer lets it, for `span` of its own clock; each message reaches the
// server at the moment `arrival` gives, and the server counts it as its bucket does with its
// default limits. How many went, and how many the server refused.
struct Flood {
    int sent = 0, refused = 0;
};
template <class Arrival>
Flood floodFor(Clock::duration span, Arrival arrival) {
    const Clock::time_point start{};
    Clock::time_point now = start;
    session::RoomPacer pacer = session::RoomPacer::forRoomServer();
    pacer.timeBy([&now] { return now; });
    server::TokenBucket bucket(double(rooms::limits::kRate.byDefault), double(rooms::limits::kBurst.byDefault),
                               arrival(start));
    std::vector<Clock::time_point> arrivals;
    Flood flood;
    while (now - start < span) {
        now += milliseconds(pacer.msBeforeNext());
        pacer.spend();
        arrivals.push_back(arrival(now));
        ++flood.sent;
    }
    std::sort(arrivals.begin(), arrivals.end());
    for (const Clock::time_point at : arrivals) flood.refused += bucket.take(at) ? 0 : 1;
    return flood;
}

}  // namespace

// The server closes a connection that sends past its rate or its burst: a link paced as fast
// as it may go is never refused, even when the server's clock runs slower than the player's or
// a second of messages reaches it at once; and it is not held far below the rate either.
TEST(RoomPacer, AsFastAsItGoesTheServerTakesItAll) {
    const double rate = double(rooms::limits::kRate.byDefault);
    const auto tenSeconds = std::chrono::seconds(10);
    struct Case {
        const char* what;
        std::function<Clock::time_point(Clock::time_point)> arrival;
    } cases[] = {
        {"as sent", [](Clock::time_point t) { return t; }},
        {"the server's second 3% longer",
         [](Clock::time_point t) { return Clock::time_point(t.time_since_epoch() * 97 / 100); }},
        {"the first second's messages, its burst too, held up and arriving at once at its end",
         [](Clock::time_point t) { return std::max(t, Clock::time_point(std::chrono::seconds(1))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Flood flood = floodFor(tenSeconds, c.arrival);
        EXPECT_EQ(flood.refused, 0);
        EXPECT_GE(flood.sent, int(0.9 * rate * 10));
    }
}

TEST(RoomPacer, ABurstGoesAtOnceThenTheRateAndANewConnectionStartsWhole) {
    Clock::time_point now{};
    session::RoomPacer pacer(100, 10);
    pacer.timeBy([&now] { return now; });
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(pacer.msBeforeNext(), 0) << i;
        pacer.spend();
    }
    EXPECT_EQ(pacer.msBeforeNext(), 10);
    now += milliseconds(5);
    EXPECT_EQ(pacer.msBeforeNext(), 5);
    // A new connection is counted afresh by the server.
    pacer.startAgain();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(pacer.msBeforeNext(), 0) << i;
        pacer.spend();
    }
    EXPECT_GT(pacer.msBeforeNext(), 0);
}

namespace {

std::vector<std::string> strings(const std::vector<std::string_view>& views) { return {views.begin(), views.end()}; }

}  // namespace

// Taking the seat back, the room's log says what reached the server: of the other player's
// messages only those never received are news, and of this link's own those the log lacks go
// again, in order.
TEST(ResendBuffer, TheLogSaysWhatIsNewsAndWhatGoesAgain) {
    session::ResendBuffer buffer;
    for (const char* message : {"a", "b", "c", "d"}) buffer.sent(message);
    buffer.received();
    buffer.received();

    buffer.logBegins();
    buffer.loggedOwn("a", false);
    EXPECT_FALSE(buffer.loggedTheirs());
    buffer.loggedOwn("b", false);
    EXPECT_FALSE(buffer.loggedTheirs());
    EXPECT_TRUE(buffer.loggedTheirs()) << "the third of theirs came while away";
    EXPECT_EQ(strings(buffer.unlogged()), (std::vector<std::string>{"c", "d"}));

    // A second drop soon after: the log holds all the first one sent, and the news once counted.
    buffer.sent("e");
    buffer.logBegins();
    for (const char* message : {"a", "b", "c", "d"}) buffer.loggedOwn(message, false);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(buffer.loggedTheirs()) << i;
    EXPECT_TRUE(buffer.loggedTheirs());
    EXPECT_EQ(strings(buffer.unlogged()), (std::vector<std::string>{"e"}));

    // A new other player owes nothing of the last: his messages in a log are all news.
    buffer.startAgain();
    buffer.logBegins();
    EXPECT_TRUE(buffer.loggedTheirs());
    EXPECT_TRUE(buffer.unlogged().empty());
}

// Past its bound the buffer forgets its oldest: what the log still shows is counted over the
// forgotten ones, and only what is kept can go again.
TEST(ResendBuffer, ForgetsItsOldestPastItsBound) {
    struct Case {
        int logged;  // how many of "aa", "bb", "cc" the log holds
        std::vector<std::string> again;
    } cases[] = {{0, {"bb", "cc"}}, {1, {"bb", "cc"}}, {2, {"cc"}}, {3, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        session::ResendBuffer buffer(4);
        for (const char* message : {"aa", "bb", "cc"}) buffer.sent(message);
        buffer.logBegins();
        for (const char* message : {"aa", "bb", "cc"})
            if (message[0] - 'a' < c.logged) buffer.loggedOwn(message, false);
        EXPECT_EQ(strings(buffer.unlogged()), c.again);
    }
}

// A game started again never sent what the log holds of its own: it keeps them from the log,
// so that a later drop sends again only what that log lacks.
TEST(ResendBuffer, AGameStartedAgainKeepsItsOwnFromTheLog) {
    session::ResendBuffer buffer;
    buffer.logBegins();
    buffer.loggedOwn("a", true);
    EXPECT_TRUE(buffer.loggedTheirs());
    buffer.loggedOwn("b", true);
    EXPECT_TRUE(buffer.unlogged().empty());
    buffer.sent("c");
    buffer.logBegins();
    buffer.loggedOwn("a", false);
    buffer.loggedOwn("b", false);
    EXPECT_FALSE(buffer.loggedTheirs());
    EXPECT_EQ(strings(buffer.unlogged()), (std::vector<std::string>{"c"}));
}

// Only the answer to a ping still out counts, once: a late answer to one forgotten (eight
// later ones out since) or to one sent to a former guest says nothing of the line now.
TEST(RoomRoundTrip, OnlyAnswersToPingsStillOutCount) {
    Clock::time_point now{};
    session::RoomRoundTrip trip;
    trip.timeBy([&now] { return now; });
    const std::optional<std::uint32_t> first = trip.due();
    ASSERT_TRUE(first);
    EXPECT_FALSE(trip.due()) << "one ping a second";
    EXPECT_EQ(trip.msUntilDue(), 1000);
    now += milliseconds(40);
    trip.answered(*first);
    EXPECT_EQ(trip.ms(), 40);
    EXPECT_EQ(trip.varianceMs(), 20);
    trip.answered(*first);  // (the same answer twice)
    now += milliseconds(960);
    const std::optional<std::uint32_t> second = trip.due();
    ASSERT_TRUE(second);
    now += milliseconds(120);
    trip.answered(*second);
    EXPECT_EQ(trip.ms(), 50) << "an eighth of the way to 120";

    // Nine pings unanswered: the first of them is forgotten, the last still counts.
    now += milliseconds(880);
    std::vector<std::uint32_t> out;
    for (int i = 0; i < 9; ++i, now += std::chrono::seconds(1)) {
        const std::optional<std::uint32_t> ping = trip.due();
        ASSERT_TRUE(ping) << i;
        out.push_back(*ping);
    }
    trip.answered(out.front());
    EXPECT_EQ(trip.ms(), 50);
    trip.answered(out.back());
    EXPECT_GT(trip.ms(), 50);

    // A new other player: nothing measured yet, and a ping due at once; the last one's answers
    // count no more.
    const std::optional<std::uint32_t> before = trip.due();
    ASSERT_TRUE(before);
    trip.startAgain();
    EXPECT_EQ(trip.ms(), 0);
    EXPECT_EQ(trip.msUntilDue(), 0);
    now += milliseconds(30);
    trip.answered(*before);
    EXPECT_EQ(trip.ms(), 0);
}
