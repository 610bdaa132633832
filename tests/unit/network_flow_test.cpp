// The network game's flow as every program plays it, run natively: the driver's front, each side
// on a thread of its own, over sockets to a room server's table in memory. Meeting in a room,
// its refusals and what becomes of a kept seat's token, a connection dropped by the server, a
// player's machine frozen for 10 s, and a watcher.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/script_front.h"
#include "platform/net_error.h"
#include "play/lines.h"
#include "tests/unit/memory_rooms.h"

namespace {

using namespace std::chrono_literals;
using End = session::Lockstep::End;

const std::string kServer = "ws://rooms.test:8000";

// The driver's front over the rooms in memory, keeping what the flow showed and did to the
// seat's token.
class RoomsFront final : public ScriptFront {
public:
    RoomsFront(tests::MemoryRooms& rooms, std::istream& script, std::ostream& out, std::ostream& err)
        : ScriptFront(script, out, err), rooms_(rooms) {}

    std::unique_ptr<platform::MessageSocket> connect(const rooms::ServerAddress&, const std::string&,
                                                     const session::KeepWaiting&) override {
        if (unreachable) throw platform::NetError("cannot reach the room server " + kServer);
        return rooms_.connect();
    }
    std::function<std::unique_ptr<platform::MessageSocket>()> reconnect(const rooms::ServerAddress&,
                                                                        const std::string&) override {
        return [this]() -> std::unique_ptr<platform::MessageSocket> { return rooms_.connect(); };
    }
    void showNotice(const std::string& text, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        if (!text.empty() && (notices_.empty() || notices_.back() != text)) notices_.push_back(text);
    }
    void entered(const std::string& code, int seat, const std::string& token, bool back) override {
        {
            std::lock_guard lock(mutex_);
            code_ = code;
            token_ = token;
        }
        ScriptFront::entered(code, seat, token, back);
    }
    std::string keptSeat(const std::string& code) override { return kept.count(code) ? kept[code] : ""; }
    void keepSeat(const std::string& code, bool, const std::string& token) override { kept[code] = token; }
    void forgetSeat(const std::string& code) override {
        kept.erase(code);
        forgotten.push_back(code);
    }

    std::string code() const {
        std::lock_guard lock(mutex_);
        return code_;
    }
    std::vector<std::string> notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    bool unreachable = false;
    std::map<std::string, std::string> kept;
    std::vector<std::string> forgotten;

private:
    tests::MemoryRooms& rooms_;
    mutable std::mutex mutex_;
    std::string code_, token_;
    std::vector<std::string> notices_;
};

// One side of the game: its script, what it printed, its status.
struct Side {
    explicit Side(tests::MemoryRooms& rooms, std::string script = "")
        : script(std::move(script)), front(rooms, in, out, err) {
        in.str(this->script);
    }
    // Opens a room (no code), or joins the room of `code`, or watches its match.
    void play(const std::string& code = "", bool watching = false) {
        status = playNetworkScenario(front, {.hosting = code.empty(),
                                             .host = {},
                                             .port = 0,
                                             .online = true,
                                             .server = kServer,
                                             .room = code,
                                             .token = {},
                                             .watching = watching});
    }
    std::string script;
    std::istringstream in;
    std::ostringstream out, err;
    RoomsFront front;
    int status = -1;
};

// Waits until the host opened his room: its code.
std::string codeOf(const Side& host) {
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
        if (auto code = host.front.code(); !code.empty()) return code;
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the host opened no room";
    return "";
}

// The lines of a side's output that its script printed (its names' values), in order.
std::vector<std::string> looks(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.find('=') != std::string::npos) lines.push_back(line);
    return lines;
}

bool shown(const std::vector<std::string>& notices, const std::string& part) {
    for (const std::string& n : notices)
        if (n.find(part) != std::string::npos) return true;
    return false;
}

// The host names himself and starts; both look at the match at the same moments, a long while
// (so that something can happen to the line meanwhile); the guest leaves first.
const std::string kHostScript =
    "type \"Ann\"\nclick Form4.Image1\nwait 7000\nprint Form1.pl1.Caption\nwait 6000\nprint Form1.b.Left\n"
    "print Form1.b.Top\nwait 6000\nprint Form1.b.Left\nwait 60000\n";
const std::string kGuestScript =
    "wait 7000\nprint Form1.pl1.Caption\nwait 6000\nprint Form1.b.Left\nprint Form1.b.Top\nwait 6000\n"
    "print Form1.b.Left\nwait 1000\n";

// Plays a whole meeting and match of host and guest, with `meanwhile` done to the line while they
// play (given the rooms and the guest's connection).
void playMatch(tests::MemoryRooms& rooms, Side& host, Side& guest,
               const std::function<void(server::ConnectionId guestLine)>& meanwhile = {}) {
    std::thread hostThread([&] { host.play(); });
    const std::string code = codeOf(host);
    std::thread guestThread([&] { guest.play(code); });
    if (meanwhile) {
        // (The host's connection is the first, the guest's the second.) What befalls the line
        // does so once the two are paired, however slowly the machine runs.
        while (!rooms.paired(2)) std::this_thread::sleep_for(10ms);
        meanwhile(2);
    }
    guestThread.join();
    hostThread.join();
}

// Whatever befell the line, both sides played the whole match, saw the same, and neither lost it.
void expectTheMatchWentOn(const Side& host, const Side& guest) {
    EXPECT_EQ(host.status, 0) << host.err.str();
    EXPECT_EQ(guest.status, 0) << guest.err.str();
    EXPECT_EQ(looks(host.out.str()), looks(guest.out.str()));
    EXPECT_EQ(looks(guest.out.str()).size(), 4u) << guest.out.str();
    EXPECT_EQ(host.out.str().find("lost"), std::string::npos) << host.out.str();
    EXPECT_EQ(guest.out.str().find("lost"), std::string::npos) << guest.out.str();
}

TEST(NetworkFlow, TwoPlayersMeetInARoomAndPlayOneMatch) {
    tests::MemoryRooms rooms;
    Side host(rooms, kHostScript), guest(rooms, kGuestScript);
    playMatch(rooms, host, guest);
    const std::string code = host.front.code();

    EXPECT_EQ(host.status, 0) << host.err.str();
    EXPECT_EQ(guest.status, 0) << guest.err.str();
    EXPECT_EQ(host.err.str() + guest.err.str(), "");
    // The host prints his room and token first, the guest his token; both see the same match.
    EXPECT_TRUE(host.out.str().starts_with("room " + code + "\ntoken ")) << host.out.str();
    EXPECT_TRUE(guest.out.str().starts_with("token ")) << guest.out.str();
    EXPECT_EQ(looks(host.out.str()), looks(guest.out.str()));
    ASSERT_EQ(looks(guest.out.str()).size(), 4u) << guest.out.str();
    EXPECT_EQ(looks(guest.out.str())[0], "Form1.pl1.Caption=\"Ann\"");
    EXPECT_TRUE(host.out.str().ends_with("left\n")) << host.out.str();
    // What each was shown, and each seat's token kept for the match, then forgotten.
    EXPECT_TRUE(shown(host.front.notices(), play::lines::roomToTell(code, ""))) << host.front.notices()[0];
    EXPECT_TRUE(shown(guest.front.notices(), play::lines::joiningRoom(code, kServer + "/rooms")));
    EXPECT_EQ(host.front.forgotten, std::vector<std::string>{code});
    EXPECT_EQ(guest.front.forgotten, std::vector<std::string>{code});
    EXPECT_TRUE(host.front.kept.empty() && guest.front.kept.empty());
}

// Why a meeting fails, and what becomes of a token kept for the room: it is forgotten only when
// the server says the seat is gone, and the line says to try again while it is still held.
TEST(NetworkFlow, RefusalsAreToldAndAKeptSeatIsForgottenOnlyWhenGone) {
    tests::MemoryRooms rooms;
    Side host(rooms, "wait 10000\n"), guest(rooms, "wait 10000\n");
    std::thread hostThread([&] { host.play(); });
    const std::string code = codeOf(host);
    std::thread guestThread([&] { guest.play(code); });
    while (rooms.connections() < 2) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);

    struct Case {
        const char* what;
        std::string room, kept;
        bool unreachable;
        std::string line;  // what the side is told
        bool forgotten;
    };
    const std::string someToken(32, 'b');
    const Case cases[] = {
        {"an unknown room", "ZZZZZZ", "", false, "there is no room ZZZZZZ", false},
        {"a full room", code, "", false, "room " + code + " is full", false},
        {"a kept seat whose room is gone", "ZZZZZZ", someToken, false, "there is no room ZZZZZZ", true},
        {"a kept seat taken by another token", code, someToken, false, "room " + code + " is full", true},
        {"a kept seat where no server answers", code, someToken, true,
         "cannot reach the room server " + kServer + "; " + play::lines::takeSeatBackLater(false), false},
    };
    for (const Case& c : cases) {
        Side third(rooms);
        third.front.unreachable = c.unreachable;
        if (!c.kept.empty()) third.front.kept[c.room] = c.kept;
        third.play(c.room);
        EXPECT_EQ(third.status, 2) << c.what;
        EXPECT_NE(third.err.str().find(c.line), std::string::npos) << c.what << ": " << third.err.str() << " vs " << c.line;
        EXPECT_EQ(third.err.str().find(play::lines::takeSeatBackLater(false)) != std::string::npos,
                  !c.kept.empty() && !c.forgotten)
            << c.what << ": " << third.err.str();
        EXPECT_EQ(third.front.kept.empty(), c.kept.empty() || c.forgotten) << c.what;
    }
    guestThread.join();
    hostThread.join();
}

// A host whose room expired before anyone joined is told so, and no token of his is kept to
// take a seat back that never was.
TEST(NetworkFlow, AHostWhoseRoomExpiredIsToldSoAndKeepsNoToken) {
    server::TableLimits limits;
    limits.roomExpiry = std::chrono::milliseconds(300);
    tests::MemoryRooms rooms(limits);
    Side host(rooms);
    host.play();
    EXPECT_EQ(host.status, 2);
    const std::string told = host.err.str();
    EXPECT_NE(told.find("no one joined room " + host.front.code() + " in time"), std::string::npos) << told;
    EXPECT_EQ(told.find(play::lines::takeSeatBackLater(false)), std::string::npos) << told;
    EXPECT_TRUE(host.front.kept.empty());
}

// The server drops the guest's connection in mid-match: his link takes the seat back by itself,
// and the match goes on to its end on both sides as if nothing happened.
TEST(NetworkFlow, AConnectionDroppedByTheServerIsTakenBack) {
    tests::MemoryRooms rooms;
    Side host(rooms, kHostScript), guest(rooms, kGuestScript);
    playMatch(rooms, host, guest, [&rooms](server::ConnectionId guestLine) {
        std::this_thread::sleep_for(1500ms);
        rooms.drop(guestLine, "too many messages");
    });
    expectTheMatchWentOn(host, guest);
    EXPECT_GE(rooms.connections(), 3u) << "the guest never connected again";
    EXPECT_TRUE(host.out.str().ends_with("left\n")) << host.out.str();
}

// The guest's machine stops for 10 s in mid-match, his connection still open; the server notices
// the silence after a few seconds and holds his seat. The host waits the whole time, told the
// other player is reconnecting; the guest, going on, takes his seat back, and both play on.
TEST(NetworkFlow, AMachineFrozenForTenSecondsIsWaitedFor) {
    tests::MemoryRooms rooms;
    Side host(rooms, kHostScript), guest(rooms, kGuestScript);
    playMatch(rooms, host, guest, [&rooms](server::ConnectionId guestLine) {
        std::this_thread::sleep_for(1500ms);
        rooms.freeze(guestLine, true);
        std::this_thread::sleep_for(3s);
        rooms.drop(guestLine, "");  // (what the server does when a player falls silent)
        std::this_thread::sleep_for(7s);
        rooms.freeze(guestLine, false);
    });
    expectTheMatchWentOn(host, guest);
}

// The room server stops for 8 s in mid-match, every connection still open: both sides wait for
// it, take their seats back if they must, and play on.
TEST(NetworkFlow, AServerStoppedForEightSecondsIsWaitedFor) {
    tests::MemoryRooms rooms;
    Side host(rooms, kHostScript), guest(rooms, kGuestScript);
    playMatch(rooms, host, guest, [&rooms](server::ConnectionId) {
        std::this_thread::sleep_for(1500ms);
        rooms.stop(true);
        std::this_thread::sleep_for(8s);
        rooms.stop(false);
    });
    expectTheMatchWentOn(host, guest);
}

// A watcher comes in mid-match: it says so, catches up, sees what the players see, sends
// nothing, and says the match ended when it did.
TEST(NetworkFlow, AWatcherCatchesUpAndFollowsTheMatch) {
    tests::MemoryRooms rooms;
    Side host(rooms, kHostScript), guest(rooms, kGuestScript), watcher(rooms, "wait 100\nprint Form1.pl1.Caption\n"
                                                                              "wait 30000\n");
    playMatch(rooms, host, guest, [&](server::ConnectionId) {
        std::this_thread::sleep_for(1000ms);
        watcher.play(host.front.code(), true);
    });
    const std::string code = host.front.code();
    EXPECT_EQ(watcher.status, 0) << watcher.err.str();
    EXPECT_TRUE(watcher.out.str().starts_with("watching " + code + "\n")) << watcher.out.str();
    EXPECT_NE(watcher.out.str().find("Form1.pl1.Caption=\"Ann\"\n"), std::string::npos) << watcher.out.str();
    EXPECT_TRUE(watcher.out.str().ends_with("ended\n")) << watcher.out.str();
    EXPECT_TRUE(shown(watcher.front.notices(), play::lines::catchingUp()));
    EXPECT_TRUE(watcher.front.kept.empty() && watcher.front.forgotten.empty());
    EXPECT_EQ(looks(host.out.str()), looks(guest.out.str()));
}

// A watcher come before the guest is told the match has not begun, waits for it, and follows it
// from its start.
TEST(NetworkFlow, AWatcherComeBeforeTheMatchWaitsForIt) {
    tests::MemoryRooms rooms;
    Side host(rooms, kHostScript), guest(rooms, kGuestScript), watcher(rooms, "wait 30000\n");
    std::thread hostThread([&] { host.play(); });
    const std::string code = codeOf(host);
    std::thread watcherThread([&] { watcher.play(code, true); });
    while (!shown(watcher.front.notices(), play::lines::waitingForMatch(code))) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);
    guest.play(code);
    watcherThread.join();
    hostThread.join();
    EXPECT_EQ(watcher.status, 0) << watcher.err.str();
    EXPECT_TRUE(watcher.out.str().starts_with("watching " + code + "\n")) << watcher.out.str();
    EXPECT_TRUE(watcher.out.str().ends_with("ended\n")) << watcher.out.str();
    EXPECT_EQ(looks(host.out.str()), looks(guest.out.str()));
}

}  // namespace
