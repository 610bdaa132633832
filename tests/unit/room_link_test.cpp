// The link through a room server, over a room played here in memory: the server's answers are
// the test's to give, and what a player sends is relayed to the other, after a delay when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rooms/protocol.h"
#include "session/room_link.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = platform::MessageSocket::Message::Kind;
using Arrival = platform::Link::Arrival;

const std::string kServer = "ws://rooms.example:8000/rooms";
const std::string kCode = "7K3QXM";
const std::string kToken = std::string(32, 'a');

// A room server in memory with its two players' sockets: pings, pongs and binary frames pass to
// the other player after `delay`; every other request is kept for the test to read.
class Room {
public:
    class Socket final : public platform::MessageSocket {
    public:
        Socket(Room& room, int side) : room_(room), side_(side) {}
        void send(Message::Kind kind, std::string_view bytes) override {
            std::lock_guard lock(room_.mutex_);
            if (closed_) return;
            sent_ += bytes.size();
            const auto request = kind == Kind::Text ? rooms::readRequest(bytes) : std::nullopt;
            const bool relayed = kind == Kind::Binary || (request && (std::holds_alternative<rooms::Ping>(*request) ||
                                                                      std::holds_alternative<rooms::Pong>(*request)));
            if (relayed)
                room_.deliver(1 - side_, {kind, std::string(bytes)}, room_.delay);
            else
                room_.requests[side_].emplace_back(bytes);
        }
        Message receive(int ms) override {
            std::unique_lock lock(room_.mutex_);
            auto& inbox = room_.inbox_[side_];
            const auto end = Clock::now() + std::chrono::milliseconds(ms);
            for (;;) {
                if (!inbox.empty() && inbox.front().due <= Clock::now()) {
                    Message message = std::move(inbox.front().message);
                    inbox.pop_front();
                    received_ += message.bytes.size();
                    if (message.kind == Kind::Closed) closed_ = true;
                    return message;
                }
                if (closed_) return {Kind::Closed, {}};
                if (Clock::now() >= end) return {};
                room_.arrived_.wait_until(lock, inbox.empty() ? end : std::min(end, inbox.front().due));
            }
        }
        std::string closedWhy() const override { return closed_ ? why : ""; }
        void close() override {
            std::lock_guard lock(room_.mutex_);
            closed_ = true;
            if (why.empty()) why = "closed here";
        }
        void pause(int ms) override {
            if (room_.skipPauses)
                room_.skipped += std::chrono::milliseconds(ms);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        std::uint64_t bytesSent() const override { return sent_; }
        std::uint64_t bytesReceived() const override { return received_; }
        bool closed() const { return closed_; }
        std::string why;  // what closedWhy says once it closed

    private:
        Room& room_;
        int side_;
        bool closed_ = false;
        std::uint64_t sent_ = 0, received_ = 0;
    };

    // What the server says to a side, at once.
    void tell(int side, const std::string& text) {
        std::lock_guard lock(mutex_);
        deliver(side, {Kind::Text, text}, {});
    }
    // The server sends a side a frame of the match's log: the seat's byte, then the message.
    void frame(int side, std::uint8_t seat, std::vector<std::uint8_t> message) {
        std::lock_guard lock(mutex_);
        std::string bytes(1, char(seat));
        bytes.append(message.begin(), message.end());
        deliver(side, {Kind::Binary, bytes}, {});
    }
    // The server drops a side's connection, saying why.
    void drop(int side, const std::string& why) {
        std::lock_guard lock(mutex_);
        sockets[side]->why = why;
        deliver(side, {Kind::Closed, {}}, {});
    }

    std::unique_ptr<Socket> socket(int side) {
        auto socket = std::make_unique<Socket>(*this, side);
        sockets[side] = socket.get();
        return socket;
    }

    static constexpr int kHost = 0, kGuest = 1;
    std::chrono::milliseconds delay{0};
    // Pauses skipped rather than slept: a link timed by now() lives through them at once.
    bool skipPauses = false;
    std::chrono::milliseconds skipped{0};
    Clock::time_point now() const { return Clock::now() + skipped; }
    std::vector<std::string> requests[2];
    Socket* sockets[2] = {};

private:
    struct Due {
        Clock::time_point due;
        platform::MessageSocket::Message message;
    };
    void deliver(int side, platform::MessageSocket::Message message, std::chrono::milliseconds after) {
        inbox_[side].push_back({Clock::now() + after, std::move(message)});
        arrived_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Due> inbox_[2];
};

std::unique_ptr<session::RoomLink> entered(session::RoomLink::Entry entry) {
    if (auto* why = std::get_if<std::string>(&entry)) ADD_FAILURE() << "not entered: " << *why;
    auto* link = std::get_if<std::unique_ptr<session::RoomLink>>(&entry);
    return link ? std::move(*link) : nullptr;
}

bool always() { return true; }

// A host and a guest in one room, both seated and paired.
struct RoomLinkPaired : ::testing::Test {
    void SetUp() override {
        room.tell(Room::kHost, "room " + kCode + " " + kToken);
        host = entered(session::RoomLink::open(room.socket(Room::kHost), kServer, always));
        room.tell(Room::kGuest, "seat " + std::string(32, 'b'));
        guest = entered(session::RoomLink::join(room.socket(Room::kGuest), kServer, kCode, always));
        ASSERT_TRUE(host && guest);
        room.tell(Room::kHost, "paired");
        room.tell(Room::kGuest, "paired");
        ASSERT_TRUE(host->connected(1000));
        ASSERT_TRUE(guest->connected(1000));
    }
    Room room;
    std::unique_ptr<session::RoomLink> host, guest;
};

std::vector<std::uint8_t> bytes(std::initializer_list<std::uint8_t> list) { return list; }

}  // namespace

TEST(RoomLink, OpensAndJoinsWithTheServersAnswers) {
    Room room;
    room.tell(Room::kHost, "room " + kCode + " " + kToken);
    auto host = entered(session::RoomLink::open(room.socket(Room::kHost), kServer, always));
    ASSERT_TRUE(host);
    EXPECT_EQ(room.requests[Room::kHost], std::vector<std::string>{"open"});
    EXPECT_EQ(host->code(), kCode);
    EXPECT_EQ(host->token(), kToken);
    // Alone in the room, the host is not connected, and sends nothing of the game.
    EXPECT_FALSE(host->connected(50));
    host->send(bytes({1, 2, 3}));

    const std::string seat(32, 'c');
    room.tell(Room::kGuest, "seat " + seat);
    auto guest = entered(session::RoomLink::join(room.socket(Room::kGuest), kServer, kCode, always));
    ASSERT_TRUE(guest);
    EXPECT_EQ(room.requests[Room::kGuest], std::vector<std::string>{"join " + kCode});
    EXPECT_EQ(guest->code(), kCode);
    EXPECT_EQ(guest->token(), seat);
    EXPECT_FALSE(guest->connected(0));
    room.tell(Room::kGuest, "paired");
    EXPECT_TRUE(guest->connected(1000));
    // What the host sent before the pairing went nowhere.
    EXPECT_EQ(guest->receive(50).kind, Arrival::Kind::Nothing);
}

TEST(RoomLink, RefusalsAndALostServerGiveTheirLines) {
    struct Case {
        std::string answer;  // what the server says, or "" when it drops the connection
        bool joining;
        std::string line;
    } cases[] = {
        {"refused full " + kCode, true, "room " + kCode + " is full"},
        {"refused unknown " + kCode, true, "there is no room " + kCode + " on " + kServer},
        {"refused busy", false, "the room server " + kServer + " has no room for more players now; try again later"},
        {"refused shutdown", false, "the server is shutting down"},
        {"", true, "the room server dropped the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Room room;
        const int side = c.joining ? Room::kGuest : Room::kHost;
        auto socket = room.socket(side);
        if (c.answer.empty())
            room.drop(side, c.line);
        else
            room.tell(side, c.answer);
        auto entry = c.joining ? session::RoomLink::join(std::move(socket), kServer, kCode, always)
                               : session::RoomLink::open(std::move(socket), kServer, always);
        ASSERT_TRUE(std::holds_alternative<std::string>(entry));
        EXPECT_EQ(std::get<std::string>(entry), c.line);
    }
    // A server that never answers: waiting gives up, and no line is made up.
    Room silent;
    int asked = 0;
    auto entry = session::RoomLink::open(silent.socket(Room::kHost), kServer, [&asked] { return ++asked < 3; });
    EXPECT_EQ(std::get<std::string>(entry), "");
}

TEST_F(RoomLinkPaired, RelaysBinaryMessagesWholeAndInOrder) {
    host->send(bytes({1, 2, 3}));
    host->send(bytes({}));
    host->send(bytes({4}));
    guest->send(bytes({9, 8}));
    for (const auto& expected : {bytes({1, 2, 3}), bytes({}), bytes({4})}) {
        const Arrival arrival = guest->receive(1000);
        ASSERT_EQ(arrival.kind, Arrival::Kind::Datagram);
        EXPECT_EQ(arrival.bytes, expected);
    }
    const Arrival back = host->receive(1000);
    ASSERT_EQ(back.kind, Arrival::Kind::Datagram);
    EXPECT_EQ(back.bytes, bytes({9, 8}));
    EXPECT_EQ(host->receive(20).kind, Arrival::Kind::Nothing);
    EXPECT_GT(host->bytesSent(), 0u);
    EXPECT_GT(guest->bytesReceived(), 0u);
}

TEST_F(RoomLinkPaired, PartedEndsThePairingAndAHostWaitsForTheNextGuest) {
    guest->send(bytes({7}));
    room.tell(Room::kHost, "parted");
    // What the guest sent before he went still arrives; then he is gone, and stays gone.
    EXPECT_EQ(host->receive(1000).bytes, bytes({7}));
    EXPECT_EQ(host->receive(1000).kind, Arrival::Kind::Gone);
    EXPECT_EQ(host->receive(0).kind, Arrival::Kind::Gone);
    EXPECT_FALSE(host->connected(50));
    EXPECT_EQ(host->farewell(), "");
    room.tell(Room::kHost, "paired");
    EXPECT_TRUE(host->connected(1000));
    EXPECT_EQ(host->receive(20).kind, Arrival::Kind::Nothing);
}

TEST_F(RoomLinkPaired, AServerShuttingDownOrDroppingSaysWhy) {
    room.tell(Room::kHost, "refused shutdown");
    EXPECT_EQ(host->receive(1000).kind, Arrival::Kind::Gone);
    EXPECT_EQ(host->farewell(), "the server is shutting down");
    EXPECT_FALSE(host->connected(20));
    EXPECT_TRUE(room.sockets[Room::kHost]->closed());

    room.drop(Room::kGuest, "the connection to the room server was lost");
    EXPECT_EQ(guest->receive(1000).kind, Arrival::Kind::Gone);
    EXPECT_EQ(guest->farewell(), "the connection to the room server was lost");
}

TEST_F(RoomLinkPaired, LettingGoOpensTheHostsSeatAndClosesTheGuests) {
    guest->send(bytes({5}));
    host->letGo();
    EXPECT_EQ(room.requests[Room::kHost].back(), "letgo");
    EXPECT_FALSE(host->connected(50));
    // The former guest's last words, come after the host let him go, are not the next one's.
    room.tell(Room::kHost, "paired");
    EXPECT_TRUE(host->connected(1000));
    EXPECT_EQ(host->receive(50).kind, Arrival::Kind::Nothing);

    guest->letGo();
    EXPECT_TRUE(room.sockets[Room::kGuest]->closed());
    EXPECT_FALSE(guest->connected(0));
    EXPECT_EQ(guest->receive(0).kind, Arrival::Kind::Gone);
}

TEST_F(RoomLinkPaired, PingsAreAnsweredAndMeasureTheRoundTrip) {
    room.delay = std::chrono::milliseconds(25);
    // Each side's link answers the other's ping as it takes in what arrives; the first ping
    // goes out as the pairing comes.
    const auto end = Clock::now() + std::chrono::seconds(10);
    while ((host->roundTripMs() == 0 || guest->roundTripMs() == 0) && Clock::now() < end) {
        host->receive(5);
        guest->receive(5);
    }
    for (auto* link : {host.get(), guest.get()}) {
        EXPECT_GE(link->roundTripMs(), 50);
        EXPECT_LT(link->roundTripMs(), 1000);
        EXPECT_GT(link->roundTripVarianceMs(), 0);
    }
    // A slower network shows after the next ping, a second later, an eighth of the way.
    const int before = host->roundTripMs();
    room.delay = std::chrono::milliseconds(225);
    const auto measuredBy = Clock::now() + std::chrono::seconds(10);
    while (host->roundTripMs() == before && Clock::now() < measuredBy) {
        host->receive(5);
        guest->receive(5);
    }
    EXPECT_GT(host->roundTripMs(), before + 10);
    EXPECT_LT(host->roundTripMs(), before + 100);
}

// Two live games take in what their links hold once a tick, each at its own moment, and send
// their tick's message first: the guest's tick a millisecond after the host's. Each link pings
// the other once a second, and the server answers a moment later than the other player's tick,
// so both see the same line: the round trips they measure agree, whichever pings first.
TEST_F(RoomLinkPaired, TwoGamesTakingInOnceATickMeasureTheSameRoundTrip) {
    using namespace std::chrono_literals;
    Clock::time_point now = Clock::now();
    host->timeBy([&now] { return now; });
    guest->timeBy([&now] { return now; });
    const auto tick = [](session::RoomLink& link) {
        link.send(bytes({7}));
        while (link.receive(0).kind == Arrival::Kind::Datagram) {
        }
    };
    for (int ms = 0; ms < 10'000; ++ms, now += 1ms) {
        if (ms % 33 == 0) tick(*host);
        if (ms % 33 == 1) tick(*guest);
    }
    // Each takes in a message once a tick: the answer to its ping waits for the other's tick and
    // then for its own, a tick in all.
    EXPECT_NEAR(host->roundTripMs(), 33, 3);
    EXPECT_NEAR(guest->roundTripMs(), 33, 3);
    EXPECT_NEAR(host->roundTripMs(), guest->roundTripMs(), 3);
    // (Saying bye as they go, on the steady clock again: this test's clock goes with it.)
    host->timeBy(Clock::now);
    guest->timeBy(Clock::now);
}

TEST_F(RoomLinkPaired, KeepsWithinTheRateTheServerTakes) {
    // The server takes 100 messages a second, with bursts of 200: 150 at once go out over half
    // a second or more, the first hundred at once.
    const auto start = Clock::now();
    for (int i = 0; i < 150; ++i) host->send(bytes({std::uint8_t(i)}));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 0.45);
    EXPECT_LT(took, 5.0);
    for (int i = 0; i < 150; ++i) {
        const Arrival arrival = guest->receive(1000);
        ASSERT_EQ(arrival.bytes, bytes({std::uint8_t(i)}));
    }
}

namespace {

Arrival firstArrival(session::RoomLink& link) { return link.receive(1000); }

}  // namespace

// A short drop: the guest's link takes its seat back over a new connection by itself. Of the
// log the server sends then, it passes on only the host's message it had not received, and
// sends again its own that the log lacks; the host meanwhile is told the guest is away.
TEST_F(RoomLinkPaired, ADroppedLinkTakesItsSeatBackAndFillsTheGap) {
    int connections = 0;
    guest->reconnectWith([this, &connections] {
        ++connections;
        return room.socket(Room::kGuest);
    });
    host->send(bytes({1}));
    guest->send(bytes({2}));
    EXPECT_EQ(firstArrival(*guest).bytes, bytes({1}));
    EXPECT_EQ(firstArrival(*host).bytes, bytes({2}));

    room.drop(Room::kGuest, "the line dropped");
    room.tell(Room::kHost, "away 60");
    EXPECT_EQ(guest->receive(200).kind, Arrival::Kind::Nothing);  // not gone: coming back
    ASSERT_TRUE(guest->away().has_value());
    EXPECT_TRUE(guest->away()->here);
    EXPECT_EQ(host->receive(50).kind, Arrival::Kind::Nothing);
    ASSERT_TRUE(host->away().has_value());
    EXPECT_FALSE(host->away()->here);
    EXPECT_EQ(host->away()->seconds, 60);
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(room.requests[Room::kGuest].back(), "rejoin " + kCode + " " + std::string(32, 'b'));

    // Sent while away: the host's third reached the server, the guest's fourth did not.
    guest->send(bytes({4}));
    room.tell(Room::kGuest, "rejoined 2");
    room.frame(Room::kGuest, 1, bytes({1}));
    room.frame(Room::kGuest, 2, bytes({2}));
    room.frame(Room::kGuest, 1, bytes({3}));
    room.tell(Room::kGuest, "live");
    EXPECT_EQ(firstArrival(*guest).bytes, bytes({3}));
    EXPECT_EQ(guest->receive(50).kind, Arrival::Kind::Nothing);
    EXPECT_FALSE(guest->away().has_value());
    EXPECT_EQ(firstArrival(*host).bytes, bytes({4}));
    EXPECT_EQ(host->receive(50).kind, Arrival::Kind::Nothing);
    room.tell(Room::kHost, "back");
    EXPECT_EQ(host->receive(50).kind, Arrival::Kind::Nothing);
    EXPECT_FALSE(host->away().has_value());
}

// A connection that stays open but brings nothing (the server stopped, the line stalled) counts
// as dropped after a few seconds, and the seat is taken back over a new one; while the server
// says each second that the other player's seat is held, the link is not silent, and the match
// waits as long as that hold rather than a direct link's few seconds.
TEST_F(RoomLinkPaired, ASilentServerCountsAsADrop) {
    using namespace std::chrono_literals;
    Clock::time_point now = Clock::now();
    int connections = 0;
    guest->timeBy([&now] { return now; });
    guest->reconnectWith([this, &connections] {
        ++connections;
        return room.socket(Room::kGuest);
    });
    EXPECT_EQ(guest->silenceLostAfterMs(), 68000);
    const auto quiet = [&](std::chrono::milliseconds span) {
        for (const auto end = now + span; now < end; now += 100ms) guest->receive(0);
    };
    // The other player's seat held: the server's word of it each second is heard.
    room.tell(Room::kGuest, "away 20");
    guest->receive(0);
    for (int left = 19; left > 0; --left) {
        quiet(1s);
        room.tell(Room::kGuest, "away " + std::to_string(left));
        guest->receive(0);
    }
    EXPECT_EQ(connections, 0);
    EXPECT_EQ(guest->silenceLostAfterMs(), 28000) << "the server's hold, learned";
    room.tell(Room::kGuest, "back");
    guest->receive(0);
    quiet(5900ms);
    EXPECT_EQ(connections, 0) << "not silent yet";
    EXPECT_FALSE(guest->away().has_value());
    quiet(300ms);  // (silent at 6 s; the new connection at the next look)
    ASSERT_EQ(connections, 1);
    ASSERT_TRUE(guest->away().has_value());
    EXPECT_TRUE(guest->away()->here);
    EXPECT_EQ(room.requests[Room::kGuest].back(), "rejoin " + kCode + " " + std::string(32, 'b'));
    room.tell(Room::kGuest, "rejoined 2");
    room.tell(Room::kGuest, "live");
    quiet(200ms);
    EXPECT_FALSE(guest->away().has_value());
    // A host waiting for his guest hears nothing, and that is no drop.
    host->letGo();
    host->timeBy([&now] { return now; });
    host->reconnectWith([] { return std::unique_ptr<platform::MessageSocket>(); });
    for (const auto end = now + 10s; now < end; now += 100ms) host->connected(0);
    EXPECT_FALSE(host->away().has_value());
    // (Saying bye as they go, on the steady clock again: this test's clock goes with it.)
    host->timeBy(Clock::now);
    guest->timeBy(Clock::now);
}

// The seat held no longer: the waiting player is told the other did not come back; a link
// whose seat was given up meanwhile says so, and one that cannot reach the server gives up.
TEST_F(RoomLinkPaired, AWaitThatEndsWithoutTheOtherSaysSo) {
    room.tell(Room::kHost, "away 60");
    room.tell(Room::kHost, "parted");
    EXPECT_EQ(host->receive(1000).kind, Arrival::Kind::Gone);
    EXPECT_EQ(host->farewell(), "the other player did not come back");
    host->letGo();  // the host's seat opens again: his room is still there
    EXPECT_EQ(host->farewell(), "");

    guest->reconnectWith([this] { return room.socket(Room::kGuest); });
    room.drop(Room::kGuest, "the line dropped");
    EXPECT_EQ(guest->receive(200).kind, Arrival::Kind::Nothing);
    room.tell(Room::kGuest, "refused late " + kCode);
    EXPECT_EQ(guest->receive(1000).kind, Arrival::Kind::Gone);
    EXPECT_EQ(guest->farewell(), "the seat in room " + kCode + " was held for a while, and given up: open a new room");
}

// A game started again takes its seat back: the log, both seats' messages in order, is the
// game's to replay; then the host's messages arrive as usual.
TEST(RoomLink, ARejoiningGameIsGivenTheLogAndAWatcherEachSeatsMessages) {
    Room room;
    room.tell(Room::kGuest, "rejoined 2");
    room.frame(Room::kGuest, 2, bytes({5}));
    room.frame(Room::kGuest, 1, bytes({6, 7}));
    room.tell(Room::kGuest, "live");
    auto guest = entered(session::RoomLink::rejoin(room.socket(Room::kGuest), kServer, kCode, kToken, always));
    ASSERT_TRUE(guest);
    EXPECT_EQ(room.requests[Room::kGuest].front(), "rejoin " + kCode + " " + kToken);
    EXPECT_EQ(guest->seat(), 2);
    EXPECT_EQ(guest->takeLog(), (session::MatchLog{{2, bytes({5})}, {1, bytes({6, 7})}}));
    room.frame(Room::kGuest, 1, {});  // (a relayed message is whole: no seat byte to a player)
    EXPECT_EQ(firstArrival(*guest).bytes, bytes({1}));

    Room watched;
    watched.tell(Room::kHost, "watching " + kCode);
    watched.frame(Room::kHost, 1, bytes({8}));
    watched.tell(Room::kHost, "live");
    auto watcher = entered(session::RoomLink::watch(watched.socket(Room::kHost), kServer, kCode, always));
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->seat(), 0);
    EXPECT_EQ(watcher->takeLog(), (session::MatchLog{{1, bytes({8})}}));
    watched.frame(Room::kHost, 2, bytes({9}));
    watched.tell(Room::kHost, "watchers 3");
    EXPECT_EQ(firstArrival(*watcher).bytes, bytes({2, 9}));
    watcher->send(bytes({1}));  // a watcher sends nothing of the game
    watched.tell(Room::kHost, "ended");
    EXPECT_EQ(firstArrival(*watcher).kind, Arrival::Kind::Gone);
    EXPECT_TRUE(watcher->ended());
    EXPECT_EQ(watcher->watchers(), 3);
    EXPECT_EQ(watched.requests[Room::kHost], std::vector<std::string>{"watch " + kCode});

    // A player who leaves for good says so before the connection closes.
    guest.reset();
    EXPECT_EQ(room.requests[Room::kGuest].back(), "bye");
}

// ---- Taking the seat back over a line down for a while ----------------------------------------

namespace {

using namespace std::chrono_literals;

// The guest's line drops, and stays down as long as `lineUp` says: the link's pauses pass at once
// on its clock, so the server's whole hold goes by in a moment.
struct RoomLinkLineDown : RoomLinkPaired {
    void SetUp() override {
        RoomLinkPaired::SetUp();
        room.skipPauses = true;
        guest->timeBy([this] { return room.now(); });
        guest->reconnectWith([this]() -> std::unique_ptr<platform::MessageSocket> {
            ++tries;
            return lineUp ? room.socket(Room::kGuest) : nullptr;
        });
        room.drop(Room::kGuest, "the line dropped");
    }
    // Waits on the link's clock until `when`, or until it gives up; what the window showed.
    std::vector<int> waitUntil(std::chrono::milliseconds when) {
        std::vector<int> shown;
        while (room.skipped < when) {
            if (guest->receive(100).kind == Arrival::Kind::Gone) break;
            shown.push_back(guest->away() ? guest->away()->seconds : -1);
        }
        return shown;
    }
    bool lineUp = false;
    int tries = 0;
};

}  // namespace

// A line down for 30 s, far past the first few tries: the link goes on trying every 2 s at most,
// says so, counting down the server's hold, and takes its seat back once the line is up again.
TEST_F(RoomLinkLineDown, ALongDropThatComesBackIsTakenBack) {
    const std::vector<int> shown = waitUntil(30s);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 60);
    EXPECT_NEAR(shown.back(), 30, 1);
    EXPECT_TRUE(std::is_sorted(shown.rbegin(), shown.rend())) << "the count goes down";
    // At once, after 0.25, 0.5 and 1 s, then every 2 s.
    EXPECT_GE(tries, 15);
    EXPECT_LE(tries, 19);

    lineUp = true;
    const int before = tries;
    while (tries == before && room.skipped < 40s) guest->receive(100);
    ASSERT_EQ(tries, before + 1);
    EXPECT_LT(room.skipped, 33s);
    EXPECT_EQ(room.requests[Room::kGuest].back(), "rejoin " + kCode + " " + std::string(32, 'b'));
    room.tell(Room::kGuest, "rejoined 2");
    room.frame(Room::kGuest, 1, bytes({3}));
    room.tell(Room::kGuest, "live");
    EXPECT_EQ(firstArrival(*guest).bytes, bytes({3}));
    EXPECT_EQ(guest->receive(50).kind, Arrival::Kind::Nothing);
    EXPECT_FALSE(guest->away().has_value());
    guest->send(bytes({4}));
    EXPECT_EQ(firstArrival(*host).bytes, bytes({4}));
}

// The link learns the server's hold from its word of the other player's seat; with none, a
// line that never comes back is given up once the hold is over, not before.
TEST_F(RoomLinkLineDown, TheTriesLastAsLongAsTheServerHoldsTheSeat) {
    EXPECT_TRUE(waitUntil(59s).size() > 500) << "still trying at 59 s";
    EXPECT_TRUE(guest->away().has_value());
    waitUntil(62s);
    EXPECT_EQ(guest->receive(0).kind, Arrival::Kind::Gone);
    EXPECT_FALSE(guest->away().has_value());
    EXPECT_EQ(guest->farewell(), "the connection to the room server " + kServer + " was lost");

    // The server said it holds a seat 20 s: a drop then is tried for as long.
    Room other;
    other.skipPauses = true;
    other.tell(Room::kGuest, "seat " + std::string(32, 'c'));
    auto link = entered(session::RoomLink::join(other.socket(Room::kGuest), kServer, kCode, always));
    ASSERT_TRUE(link);
    link->timeBy([&other] { return other.now(); });
    link->reconnectWith([] { return std::unique_ptr<platform::MessageSocket>(); });
    other.tell(Room::kGuest, "paired");
    ASSERT_TRUE(link->connected(1000));
    other.tell(Room::kGuest, "away 20");
    other.tell(Room::kGuest, "back");
    EXPECT_EQ(link->receive(50).kind, Arrival::Kind::Nothing);
    other.drop(Room::kGuest, "the line dropped");
    EXPECT_EQ(link->receive(50).kind, Arrival::Kind::Nothing);
    ASSERT_TRUE(link->away().has_value());
    EXPECT_EQ(link->away()->seconds, 20);
    while (other.skipped < 25s && link->receive(100).kind != Arrival::Kind::Gone) {
    }
    EXPECT_GE(other.skipped, 19s);
    EXPECT_LT(other.skipped, 22s);

    // What is left of the other's seat, told a game that took its own back, is not the hold.
    Room back;
    back.tell(Room::kGuest, "rejoined 2");
    back.frame(Room::kGuest, 1, bytes({5}));
    back.tell(Room::kGuest, "live");
    back.tell(Room::kGuest, "away 12");
    auto rejoined = entered(session::RoomLink::rejoin(back.socket(Room::kGuest), kServer, kCode, kToken, always));
    ASSERT_TRUE(rejoined);
    rejoined->reconnectWith([] { return std::unique_ptr<platform::MessageSocket>(); });
    EXPECT_EQ(rejoined->receive(50).kind, Arrival::Kind::Nothing);
    ASSERT_TRUE(rejoined->away().has_value());
    EXPECT_EQ(rejoined->away()->seconds, 12);
    back.tell(Room::kGuest, "back");
    back.drop(Room::kGuest, "the line dropped");
    EXPECT_EQ(rejoined->receive(50).kind, Arrival::Kind::Nothing);
    ASSERT_TRUE(rejoined->away().has_value());
    EXPECT_TRUE(rejoined->away()->here);
    EXPECT_EQ(rejoined->away()->seconds, 60);
}

// A refusal that says the seat is gone stops the tries at once; a busy server is tried again.
TEST_F(RoomLinkLineDown, ARefusalThatTheSeatIsGoneStopsTheTries) {
    lineUp = true;
    guest->receive(100);
    ASSERT_EQ(tries, 1);
    room.tell(Room::kGuest, "refused busy");
    for (int i = 0; i < 50 && tries < 2; ++i) guest->receive(100);
    EXPECT_EQ(tries, 2) << "a busy server is tried again";
    room.tell(Room::kGuest, "refused late " + kCode);
    EXPECT_EQ(guest->receive(1000).kind, Arrival::Kind::Gone);
    const int then = tries;
    const auto stoppedAt = room.skipped;
    EXPECT_EQ(guest->receive(1000).kind, Arrival::Kind::Gone);
    EXPECT_FALSE(guest->connected(1000));
    EXPECT_EQ(tries, then);
    EXPECT_LT(room.skipped, stoppedAt + 2s);
    EXPECT_FALSE(guest->away().has_value());
    EXPECT_EQ(guest->farewell(), "the seat in room " + kCode + " was held for a while, and given up: open a new room");

    for (const std::string& why : {"full " + kCode, "unknown " + kCode, "long " + kCode}) {
        SCOPED_TRACE(why);
        Room gone;
        gone.tell(Room::kGuest, "seat " + std::string(32, 'c'));
        auto link = entered(session::RoomLink::join(gone.socket(Room::kGuest), kServer, kCode, always));
        ASSERT_TRUE(link);
        int asked = 0;
        link->reconnectWith([&gone, &asked] {
            ++asked;
            return gone.socket(Room::kGuest);
        });
        gone.tell(Room::kGuest, "paired");
        ASSERT_TRUE(link->connected(1000));
        gone.drop(Room::kGuest, "the line dropped");
        EXPECT_EQ(link->receive(50).kind, Arrival::Kind::Nothing);
        gone.tell(Room::kGuest, "refused " + why);
        EXPECT_EQ(link->receive(1000).kind, Arrival::Kind::Gone);
        EXPECT_EQ(link->receive(300).kind, Arrival::Kind::Gone);
        EXPECT_EQ(asked, 1);
    }
}

// The player leaves while the link tries (Escape: the lockstep says bye and lets go): no try
// follows, and leaving takes no time.
TEST_F(RoomLinkLineDown, LeavingDuringTheTriesStopsThem) {
    waitUntil(10s);
    const int then = tries;
    ASSERT_GE(then, 5);
    const auto start = Clock::now();
    guest->send(bytes({9}));
    guest->letGo();
    EXPECT_EQ(guest->receive(1000).kind, Arrival::Kind::Gone);
    EXPECT_FALSE(guest->connected(100));
    EXPECT_EQ(tries, then);
    guest.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(tries, then);
}
