// The room server's bookkeeping with a fake clock and chosen random bytes: who gets which notice
// when players open, join, let go and leave, and every limit of the table and of a connection.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "server/limits.h"
#include "server/room_table.h"

namespace {

using namespace server;
using namespace std::chrono_literals;
using rooms::Join;
using rooms::Open;

// What the table said, one line a thing: "1: paired", "end 1 refused", "opened CODE".
struct Said : RoomTable::Listener {
    std::vector<std::string> lines;
    void deliver(ConnectionId to, const rooms::Notice& notice) override {
        lines.push_back(std::to_string(to) + ": " + rooms::writeNotice(notice));
    }
    void end(ConnectionId who, Ending how, std::string_view reason) override {
        lines.push_back("end " + std::to_string(who) + (how == Ending::Fault ? " fault " : " ") + std::string(reason));
    }
    void roomOpened(const std::string& code) override { lines.push_back("opened " + code); }
    void roomClosed(const std::string& code) override { lines.push_back("closed " + code); }
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

class RoomTableTest : public testing::Test {
protected:
    // Random bytes in turn from `queued`, then counting up: codes and tokens all differ.
    RoomTable makeTable(TableLimits limits = {}, std::optional<char> shard = std::nullopt) {
        return RoomTable(
            limits, shard,
            [this](std::span<std::uint8_t> bytes) {
                for (auto& b : bytes) {
                    if (!queued.empty()) {
                        b = queued.front();
                        queued.pop_front();
                    } else {
                        b = counter++;
                    }
                }
            },
            said);
    }
    // Opens a room for `id` (connected from `address`) and returns its code.
    std::string open(RoomTable& table, ConnectionId id, const std::string& address = "10.0.0.1") {
        EXPECT_TRUE(table.connect(id, address, now));
        table.request(id, Open{}, now);
        const auto code = table.roomOf(id);
        EXPECT_TRUE(code);
        said.take();
        return code.value_or("");
    }
    void join(RoomTable& table, ConnectionId id, const std::string& code, const std::string& address = "10.0.0.2") {
        table.connect(id, address, now);
        table.request(id, Join{code}, now);
    }

    Said said;
    std::deque<std::uint8_t> queued;
    std::uint8_t counter = 1;
    Time now = Time{} + 1000h;
};

TEST_F(RoomTableTest, OpenGivesACodeWithTheShardLetterAndATokenAndACodeTakenIsDrawnAgain) {
    queued = {1, 2, 3, 4, 5, 6};  // the first room's code
    auto table = makeTable({}, 'B');
    table.connect(1, "10.0.0.1", now);
    table.request(1, Open{}, now);
    auto lines = said.take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "opened B123456");
    const auto opened = rooms::readNotice(lines[1].substr(3));
    ASSERT_TRUE(opened && std::holds_alternative<rooms::Opened>(*opened)) << lines[1];
    EXPECT_EQ(std::get<rooms::Opened>(*opened).code, "B123456");

    queued = {1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7, 7};  // the same code again, then another
    table.connect(2, "10.0.0.1", now);
    table.request(2, Open{}, now);
    EXPECT_EQ(said.take().front(), "opened B777777");
    EXPECT_EQ(table.rooms(), 2u);
}

TEST_F(RoomTableTest, AGuestJoinsBothArePairedAndAThirdFindsTheRoomFull) {
    auto table = makeTable();
    const std::string code = open(table, 1);
    join(table, 2, code);
    auto lines = said.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("2: seat ")) << lines[0];
    EXPECT_EQ(lines[1], "1: paired");
    EXPECT_EQ(lines[2], "2: paired");
    EXPECT_EQ(table.partnerOf(1), 2u);
    EXPECT_EQ(table.partnerOf(2), 1u);

    table.request(1, rooms::Ping{7}, now);
    table.request(2, rooms::Pong{7}, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"2: ping 7", "1: pong 7"}));

    join(table, 3, code);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: refused full " + code, "end 3 refused"}));
    EXPECT_FALSE(table.seated(3));
    EXPECT_EQ(table.connections(), 2u);
}

TEST_F(RoomTableTest, UnknownCodesAreRefusedAndTwentyAMinuteFromOneAddressAreTooMany) {
    TableLimits limits;
    limits.connectionsPerAddress = 100;
    auto table = makeTable(limits);
    const std::string code = open(table, 1);
    ConnectionId next = 2;
    for (int i = 0; i < 20; ++i) {
        join(table, next++, "ZZZZZZ", "10.0.0.9");
        EXPECT_EQ(said.take().front(), std::to_string(next - 1) + ": refused unknown ZZZZZZ");
        now += 1s;
    }
    // Now even the right code is refused from there, but not from another address.
    join(table, next++, code, "10.0.0.9");
    EXPECT_EQ(said.take().front(), std::to_string(next - 1) + ": refused tries");
    join(table, next++, "ZZZZZZ", "10.0.0.8");
    EXPECT_EQ(said.take().front(), std::to_string(next - 1) + ": refused unknown ZZZZZZ");
    // A minute after the first wrong code, one try is free again.
    now += 41s;
    join(table, next++, code, "10.0.0.9");
    EXPECT_TRUE(said.take().front().starts_with(std::to_string(next - 1) + ": seat "));
    EXPECT_EQ(table.partnerOf(1), next - 1);
}

TEST_F(RoomTableTest, ARoomNobodyJoinedExpiresAfterTenMinutes) {
    auto table = makeTable();
    const std::string code = open(table, 1);
    now += 10min - 1ms;
    table.sweep(now);
    EXPECT_TRUE(said.take().empty());
    now += 1ms;
    table.sweep(now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"closed " + code, "1: refused expired " + code, "end 1 refused"}));
    join(table, 2, code);
    EXPECT_EQ(said.take().front(), "2: refused unknown " + code);
}

TEST_F(RoomTableTest, BusyPastEachCapOfAnAddressAndOfTheServer) {
    TableLimits limits;
    limits.connectionsPerAddress = 3;
    limits.roomsPerAddress = 2;
    limits.connections = 5;
    limits.rooms = 3;
    auto table = makeTable(limits);
    open(table, 1, "a");
    open(table, 2, "a");
    EXPECT_TRUE(table.connect(3, "a", now));
    table.request(3, Open{}, now);  // a third room from "a"
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: refused busy", "end 3 refused"}));
    EXPECT_TRUE(table.connect(3, "a", now));
    EXPECT_FALSE(table.connect(4, "a", now));  // a fourth connection from "a"
    EXPECT_EQ(said.take(), (std::vector<std::string>{"4: refused busy", "end 4 refused"}));
    open(table, 5, "b");
    EXPECT_TRUE(table.connect(6, "c", now));
    table.request(6, Open{}, now);  // a fourth room on the server
    EXPECT_EQ(said.take().front(), "6: refused busy");
    EXPECT_TRUE(table.connect(6, "c", now));
    EXPECT_FALSE(table.connect(7, "d", now));  // a sixth connection on the server
    EXPECT_EQ(table.connections(), 5u);
    // A room that ends gives its address its place back.
    table.disconnect(1, now);
    table.request(3, Open{}, now);
    EXPECT_TRUE(table.seated(3));
}

TEST_F(RoomTableTest, LettingTheGuestGoOpensItsSeatForTheNextGuest) {
    auto table = makeTable();
    const std::string code = open(table, 1);
    join(table, 2, code);
    said.take();
    table.request(2, rooms::LetGo{}, now);  // only the host lets go
    EXPECT_EQ(said.take(),
              (std::vector<std::string>{"1: parted", "end 2 fault letgo: only a room's host lets its guest go"}));
    join(table, 3, code);
    said.take();
    table.request(1, rooms::LetGo{}, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: parted", "end 3 let go by the host"}));
    EXPECT_EQ(table.partnerOf(1), std::nullopt);
    EXPECT_TRUE(table.hasPlayed(1));
    join(table, 4, code);
    const auto lines = said.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("4: seat "));
    EXPECT_EQ(table.partnerOf(4), 1u);
}

TEST_F(RoomTableTest, ARoomEndsWhenBothPlayersHaveLeft) {
    auto table = makeTable();
    const std::string lonely = open(table, 1);
    table.disconnect(1, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"closed " + lonely}));

    const std::string code = open(table, 2);
    join(table, 3, code);
    said.take();
    table.disconnect(2, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: parted"}));
    EXPECT_EQ(table.rooms(), 1u);
    table.request(3, rooms::Ping{1}, now);  // alone: dropped
    join(table, 4, code);
    EXPECT_EQ(said.take().front(), "4: refused full " + code);
    table.disconnect(3, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"closed " + code}));
    EXPECT_EQ(table.rooms(), 0u);
    EXPECT_EQ(table.connections(), 0u);
}

TEST_F(RoomTableTest, RequestsOutOfPlaceEndTheConnectionAndShutdownRefusesEveryone) {
    auto table = makeTable();
    const std::string code = open(table, 1);
    table.request(1, Join{code}, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"closed " + code, "end 1 fault join: already in a room"}));
    const std::string other = open(table, 2);
    join(table, 3, other);
    EXPECT_TRUE(table.connect(4, "10.0.0.4", now));
    said.take();
    table.shutdown(now);
    const auto lines = said.take();
    for (ConnectionId id : {2, 3, 4}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::to_string(id) + ": refused shutdown"), lines.end()) << id;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "end " + std::to_string(id) + " refused"), lines.end()) << id;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "closed " + other), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with("parted"); }), 0);
    EXPECT_EQ(table.connections(), 0u);
}

TEST(TokenBucket, TakesABurstThenKeepsToItsRate) {
    Time now{};
    TokenBucket bucket(100, 200, now);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(bucket.take(now)) << i;
    EXPECT_FALSE(bucket.take(now));
    now += 10ms;  // one more
    EXPECT_TRUE(bucket.take(now));
    EXPECT_FALSE(bucket.take(now));
    // A second of steady sending at the rate never runs dry; faster does.
    int refused = 0;
    for (int i = 0; i < 100; ++i) refused += !bucket.take(now += 10ms);
    EXPECT_EQ(refused, 0);
    for (int i = 0; i < 100; ++i) refused += !bucket.take(now += 5ms);
    EXPECT_GE(refused, 45);
    // A long pause fills it to its burst, no more.
    now += 1h;
    int taken = 0;
    while (bucket.take(now)) ++taken;
    EXPECT_EQ(taken, 200);
}

TEST(RecentEvents, CountsOnlyTheLastSpan) {
    Time now{};
    RecentEvents events(3, 60s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(events.full(now));
        events.add(now += 10s);
    }
    EXPECT_TRUE(events.full(now));
    EXPECT_FALSE(events.full(now + 50s));  // the first fell out
    EXPECT_FALSE(events.empty(now + 59s));
    EXPECT_TRUE(events.empty(now + 60s));
}

}  // namespace
