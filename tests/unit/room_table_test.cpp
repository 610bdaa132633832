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
    // A game message: "2: game abc", its seat byte (to a watcher, or in a log) as "#1".
    void relay(ConnectionId to, std::shared_ptr<const std::string> message) override {
        std::string shown;
        for (char c : *message) shown += c == 1 ? std::string("#1") : c == 2 ? std::string("#2") : std::string(1, c);
        lines.push_back(std::to_string(to) + ": game " + shown);
    }
    void catchingUp(ConnectionId who, std::size_t logBytes, bool watcher) override {
        lines.push_back("catching up " + std::to_string(who) + (watcher ? " watcher " : " player ") +
                        std::to_string(logBytes));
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

    // A room of host 1 and guest 2, paired, with the seats' tokens.
    struct Match {
        std::string code, hostToken, guestToken;
    };
    Match pair(RoomTable& table) {
        Match match;
        table.connect(1, "10.0.0.1", now);
        table.request(1, Open{}, now);
        const auto opened = rooms::readNotice(said.take().at(1).substr(3));
        match.code = std::get<rooms::Opened>(opened.value()).code;
        match.hostToken = std::get<rooms::Opened>(opened.value()).token;
        join(table, 2, match.code);
        const auto seated = rooms::readNotice(said.take().at(0).substr(3));
        match.guestToken = std::get<rooms::Seated>(seated.value()).token;
        return match;
    }
    void play(RoomTable& table, ConnectionId id, const std::string& message) {
        table.play(id, std::make_shared<const std::string>(message), now);
    }
    // A new connection `id` that asks for `request`.
    void ask(RoomTable& table, ConnectionId id, const rooms::Request& request,
             const std::string& address = "10.0.0.3") {
        table.connect(id, address, now);
        table.request(id, request, now);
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
    table.request(2, rooms::Bye{}, now);  // the host leaves for good
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: parted", "end 2 bye"}));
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

TEST_F(RoomTableTest, TheLogKeepsEachGameMessageWithItsSeatAndIsDroppedPastItsBound) {
    TableLimits limits;
    limits.logBytes = 24;  // each message of three bytes takes four
    auto table = makeTable(limits);
    const Match match = pair(table);
    play(table, 1, "h01");
    play(table, 2, "g01");
    play(table, 1, "h02");
    EXPECT_EQ(said.take(), (std::vector<std::string>{"2: game h01", "1: game g01", "2: game h02"}));
    EXPECT_EQ(table.logSize(match.code), 12u);
    ask(table, 3, rooms::Watch{match.code});
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: watching " + match.code, "catching up 3 watcher 12",
                                                     "3: game #1h01", "3: game #2g01", "3: game #1h02", "3: live",
                                                     "1: watchers 1", "2: watchers 1"}));
    // Three more fill it to its bound; the next is one too many: the log goes, the match plays on.
    for (const char* message : {"g02", "h03", "g03"}) play(table, message[0] == 'h' ? 1 : 2, message);
    EXPECT_EQ(table.logSize(match.code), 24u);
    said.take();
    play(table, 1, "h04");
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: game #1h04", "2: game h04"}));
    EXPECT_EQ(table.logSize(match.code), 0u);
    play(table, 2, "g04");
    EXPECT_EQ(table.logSize(match.code), 0u);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: game #2g04", "1: game g04"}));
    // It can no longer be watched or rejoined, and a drop is a player gone.
    ask(table, 4, rooms::Watch{match.code});
    ask(table, 5, rooms::Rejoin{match.code, match.guestToken});
    EXPECT_EQ(said.take(), (std::vector<std::string>{"4: refused long " + match.code, "end 4 refused",
                                                     "5: refused long " + match.code, "end 5 refused"}));
    table.disconnect(2, now);
    EXPECT_EQ(said.take(),
              (std::vector<std::string>{"1: parted", "3: ended", "end 3 the match is over", "1: watchers 0"}));
    // A new guest, a new match: its log starts empty.
    join(table, 6, match.code);
    said.take();
    play(table, 6, "g01");
    EXPECT_EQ(table.logSize(match.code), 4u);
}

// A guest's connection drops in mid-match, and then one of these happens.
struct RejoinCase {
    const char* what;
    bool dropped;                 // the guest's connection ended (without a bye)
    std::chrono::seconds waited;  // before someone asks for the seat
    bool rightToken;
    std::vector<std::string> said;  // after the request of connection 3 ("CODE": the room's)
};

TEST_F(RoomTableTest, ASeatIsTakenBackOnlyWithItsTokenAndOnlyInTime) {
    const std::vector<std::string> rejoined = {"3: rejoined 2", "catching up 3 player 12", "3: game #1h01",
                                               "3: game #2g01", "3: game #1h02",           "3: live",
                                               "1: back"};
    auto with = [](std::vector<std::string> lines, const std::vector<std::string>& more) {
        lines.insert(lines.begin(), more.begin(), more.end());
        return lines;
    };
    const RejoinCase cases[] = {
        {"back in time with its token", true, 59s, true, rejoined},
        {"with a wrong token", true, 10s, false, {"3: refused full CODE", "end 3 refused"}},
        {"after the wait", true, 60s, true, {"3: refused late CODE", "end 3 refused"}},
        {"a wrong token after the wait", true, 60s, false, {"3: refused full CODE", "end 3 refused"}},
        {"while its old connection seems alive", false, 5s, true,
         with(rejoined, {"end 2 the seat was taken back by another connection"})},
        {"a wrong token while it plays", false, 5s, false, {"3: refused full CODE", "end 3 refused"}},
    };
    for (const RejoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        said.take();
        auto table = makeTable();
        const Match match = pair(table);
        play(table, 1, "h01");
        play(table, 2, "g01");
        said.take();
        if (c.dropped) {
            table.disconnect(2, now);
            EXPECT_EQ(said.take(), (std::vector<std::string>{"1: away 60"}));
            // The host plays on into the log, to no one.
            play(table, 1, "h02");
            EXPECT_EQ(said.take(), std::vector<std::string>{});
        } else {
            play(table, 1, "h02");
            said.take();
        }
        now += c.waited;
        table.sweep(now);
        const auto swept = said.take();
        // (A seat still held is told of again, with what is left of its wait.)
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(60s - c.waited).count();
        EXPECT_EQ(swept, (!c.dropped              ? std::vector<std::string>{}
                          : c.waited >= 60s       ? std::vector<std::string>{"1: parted"}
                                                  : std::vector<std::string>{"1: away " + std::to_string(left)}));
        const std::string wrong(32, 'f');
        ask(table, 3, rooms::Rejoin{match.code, c.rightToken ? match.guestToken : wrong});
        std::vector<std::string> expected = c.said;
        for (auto& line : expected)
            if (line.ends_with("CODE")) line.replace(line.size() - 4, 4, match.code);
        EXPECT_EQ(said.take(), expected);
        // Play goes on between the host and whoever holds the guest's seat, if anyone.
        const bool back = c.rightToken && c.waited < 60s;
        const ConnectionId guest = back ? 3 : 2;
        play(table, 1, "h03");
        play(table, guest, "g02");
        if (back || !c.dropped) {
            EXPECT_EQ(said.take(), (std::vector<std::string>{std::to_string(guest) + ": game h03", "1: game g02"}));
        } else {
            EXPECT_EQ(said.take(), std::vector<std::string>{});
        }
        EXPECT_EQ(table.partnerOf(1), back || !c.dropped ? std::optional<ConnectionId>(guest) : std::nullopt);
    }
}

TEST_F(RoomTableTest, WrongTokensCountAsWrongCodesAndAByeGivesTheSeatUpAtOnce) {
    auto table = makeTable();
    const Match match = pair(table);
    ConnectionId next = 3;
    for (int i = 0; i < 20; ++i) {
        ask(table, next++, rooms::Rejoin{match.code, std::string(32, '0')}, "10.0.0.9");
        said.take();
    }
    ask(table, next++, rooms::Rejoin{match.code, match.guestToken}, "10.0.0.9");
    EXPECT_EQ(said.take().front(), std::to_string(next - 1) + ": refused tries");
    table.request(2, rooms::Bye{}, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"1: parted", "end 2 bye"}));
    ask(table, next++, rooms::Rejoin{match.code, match.guestToken});
    EXPECT_EQ(said.take().front(), std::to_string(next - 1) + ": refused full " + match.code);
    // The seat is open for a new guest, as after any guest left.
    join(table, next++, match.code);
    EXPECT_TRUE(said.take().front().starts_with(std::to_string(next - 1) + ": seat "));
}

TEST_F(RoomTableTest, AHostWhoDoesNotComeBackLeavesTheGuestAloneAndBothDroppedHoldTheRoom) {
    auto table = makeTable();
    const Match match = pair(table);
    table.disconnect(1, now);
    table.disconnect(2, now + 10s);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"2: away 60"}));
    EXPECT_EQ(table.rooms(), 1u);
    // The guest comes back first, and hears how long the host's seat is still held.
    now += 30s;
    ask(table, 3, rooms::Rejoin{match.code, match.guestToken});
    EXPECT_EQ(said.take(),
              (std::vector<std::string>{"3: rejoined 2", "catching up 3 player 0", "3: live", "3: away 30"}));
    now += 30s;
    table.sweep(now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: parted"}));
    ask(table, 4, rooms::Rejoin{match.code, match.hostToken});
    join(table, 5, match.code);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"4: refused late " + match.code, "end 4 refused",
                                                     "5: refused full " + match.code, "end 5 refused"}));
    table.disconnect(3, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"closed " + match.code}));
}

// The other player of a held seat hears of it each second, with what is left of the wait, so
// that his link hears its server all along; the seat taken back, nothing more is said.
TEST_F(RoomTableTest, AHeldSeatIsToldOfEachSecondUntilItIsTakenBack) {
    auto table = makeTable();
    const Match match = pair(table);
    said.take();
    EXPECT_TRUE(table.playing(1) && table.playing(2));
    table.disconnect(2, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"1: away 60"}));
    const std::pair<std::chrono::milliseconds, std::vector<std::string>> sweeps[] = {
        {400ms, {}}, {1000ms, {"1: away 59"}}, {1500ms, {}}, {2000ms, {"1: away 58"}}, {4500ms, {"1: away 56"}},
    };
    const Time droppedAt = now;
    for (const auto& [at, lines] : sweeps) {
        SCOPED_TRACE(at.count());
        table.sweep(droppedAt + at);
        EXPECT_EQ(said.take(), lines);
    }
    now = droppedAt + 5s;
    ask(table, 3, rooms::Rejoin{match.code, match.guestToken});
    said.take();
    table.sweep(now + 2s);
    EXPECT_EQ(said.take(), std::vector<std::string>{});
    // A host waiting for his guest plays no match: a silence of his is no drop.
    auto waiting = makeTable();
    open(waiting, 7);
    EXPECT_FALSE(waiting.playing(7));
}

TEST_F(RoomTableTest, TheHostLetsADroppedGuestGoAndShutdownClosesTheRoomsOfHeldSeats) {
    auto table = makeTable();
    const Match match = pair(table);
    table.disconnect(2, now);
    said.take();
    table.request(1, rooms::LetGo{}, now);  // no need to wait for him: his seat opens at once
    ask(table, 3, rooms::Rejoin{match.code, match.guestToken});
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: refused late " + match.code, "end 3 refused"}));
    join(table, 4, match.code);
    EXPECT_TRUE(said.take().front().starts_with("4: seat "));
    table.disconnect(4, now);
    table.disconnect(1, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"1: away 60"}));
    EXPECT_EQ(table.rooms(), 1u);  // nobody in it, both seats held
    table.shutdown(now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"closed " + match.code}));
    EXPECT_EQ(table.rooms(), 0u);
}

TEST_F(RoomTableTest, WatchersGetTheLogThenTheMatchAndAreLetGoWhenItEnds) {
    TableLimits limits;
    limits.watchers = 2;
    auto table = makeTable(limits);
    // A room not yet paired: nothing to catch up with; the match comes from its start.
    const std::string code = open(table, 1);
    ask(table, 3, rooms::Watch{code});
    EXPECT_EQ(said.take(),
              (std::vector<std::string>{"3: watching " + code, "catching up 3 watcher 0", "3: live", "1: watchers 1"}));
    join(table, 2, code);
    EXPECT_EQ(said.take().back(), "2: watchers 1");  // the guest hears who watches as he comes
    play(table, 2, "g01");
    EXPECT_EQ(said.take(), (std::vector<std::string>{"3: game #2g01", "1: game g01"}));
    ask(table, 4, rooms::Watch{code});
    EXPECT_EQ(said.take(), (std::vector<std::string>{"4: watching " + code, "catching up 4 watcher 4", "4: game #2g01",
                                                     "4: live", "1: watchers 2", "2: watchers 2"}));
    ask(table, 5, rooms::Watch{code});
    EXPECT_EQ(said.take(), (std::vector<std::string>{"5: refused crowded " + code, "end 5 refused"}));
    // A watcher's own messages reach no one; pings go nowhere either.
    table.request(4, rooms::Ping{3}, now);
    play(table, 4, "w01");
    EXPECT_EQ(said.take(),
              (std::vector<std::string>{"1: watchers 1", "2: watchers 1", "4: refused watcher", "end 4 refused"}));
    // A player's drop and return are told to the watchers too.
    table.disconnect(1, now);
    ask(table, 6, rooms::Watch{code});
    EXPECT_EQ(said.take(),
              (std::vector<std::string>{"2: away 60", "3: away 60", "6: watching " + code, "catching up 6 watcher 4",
                                        "6: game #2g01", "6: live", "6: away 60", "2: watchers 2"}));
    table.behind(6, now);
    EXPECT_EQ(said.take(), (std::vector<std::string>{"2: watchers 1", "6: refused behind", "end 6 refused"}));
    now += 60s;
    table.sweep(now);
    EXPECT_EQ(said.take(),
              (std::vector<std::string>{"2: parted", "3: ended", "end 3 the match is over", "2: watchers 0"}));
    // The host is gone for good: no other match is played here.
    ask(table, 7, rooms::Watch{code});
    EXPECT_EQ(said.take(), (std::vector<std::string>{"7: watching " + code, "7: ended", "end 7 the match is over"}));
    ask(table, 8, rooms::Watch{"ZZZZZZ"});
    EXPECT_EQ(said.take().front(), "8: refused unknown ZZZZZZ");
    EXPECT_EQ(table.connections(), 1u);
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
