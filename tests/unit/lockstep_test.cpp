// The network game's handshake and lockstep over a connection in memory: one machine runs
// here, and the other is played by hand with the messages it would send.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "app/scenario_program.h"
#include "platform/headless/script_runner.h"
#include "platform/link.h"
#include "tests/unit/memory_link.h"
#include "platform/machine.h"
#include "screens/game.h"
#include "session/handshake.h"
#include "session/lockstep.h"
#include "session/wire.h"

namespace {

using platform::Link;
using session::Lockstep;
namespace wire = session::wire;
using Kind = Link::Arrival::Kind;
using Datagrams = std::vector<std::vector<std::uint8_t>>;
using tests::Connection;

void put(Link& link, const wire::Message& message) { link.send(wire::encode(message)); }

// Every message that has arrived at an end, the dropped ones left out.
std::vector<wire::Message> heard(Link& link) {
    std::vector<wire::Message> messages;
    for (Link::Arrival a = link.receive(0); a.kind == Kind::Datagram; a = link.receive(0))
        if (auto message = wire::decode(a.bytes)) messages.push_back(*message);
    return messages;
}

template <typename T>
std::vector<T> only(const std::vector<wire::Message>& messages) {
    std::vector<T> found;
    for (const auto& m : messages)
        if (const T* t = std::get_if<T>(&m)) found.push_back(*t);
    return found;
}

// The other machine's tick, with no inputs.
wire::Message tick(std::uint32_t n) { return wire::Tick{n, wire::kLeastInputDelay, {}}; }

// ---- The handshake ----------------------------------------------------------------------------

TEST(Handshake, OnlyAGuestOfTheSameVersionAndRulesIsWelcomed) {
    const session::Identity host{"1.0.0", 1};
    struct Case {
        session::Identity guest;
        std::string refusal;  // "" when welcomed
    } cases[] = {
        {{"1.0.0", 1}, ""},
        {{"0.9.1", 1}, "versions differ: the host has Blixo-Blaxo! 1.0.0 (rules 1), the guest 0.9.1 (rules 1)"},
        {{"1.0.0", 2}, "versions differ: the host has Blixo-Blaxo! 1.0.0 (rules 1), the guest 1.0.0 (rules 2)"},
    };
    for (const Case& c : cases) {
        Connection connection;
        std::string refused;
        std::optional<wire::Welcome> welcome;
        // The host waits on after a refusal; here it stops there.
        std::thread hosting([&] {
            welcome = session::welcomeGuest(connection.host, host, 25 * 3600, [&] { return refused.empty(); },
                                            [&](const std::string& why) { refused = why; });
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const auto answer =
            session::joinHost(connection.guest, c.guest, [&] { return std::chrono::steady_clock::now() < deadline; });
        hosting.join();
        if (c.refusal.empty()) {
            const wire::Welcome expected{"1.0.0", 1, 3600, wire::kLeastInputDelay};  // the time of day within a day
            EXPECT_EQ(welcome, expected);
            EXPECT_EQ(std::get<wire::Welcome>(answer), expected);
        } else {
            EXPECT_FALSE(welcome) << c.refusal;
            EXPECT_EQ(refused, c.refusal);
            ASSERT_TRUE(std::holds_alternative<wire::Refuse>(answer)) << c.refusal;
            EXPECT_EQ(std::get<wire::Refuse>(answer).reason, c.refusal);
        }
    }
}

// ---- The lockstep, with a program that only waits ---------------------------------------------

// The local player: asks for time in steps of `stepMs`, `steps` times, then leaves.
class Waits final : public platform::InputSource {
public:
    Waits(int steps, int stepMs) : left_(steps), stepMs_(stepMs) {}
    bool next(platform::Outside& outside) override {
        if (left_-- == 0) return false;
        outside.runUntil(outside.now() + stepMs_ * platform::kUnitsPerMs);
        return true;
    }

private:
    int left_, stepMs_;
};

Lockstep::Setup hostSetup(std::uint64_t digest) {
    return {.seat = session::kHostSeat,
            .timeOfDay = 12 * 3600,
            .inputDelay = wire::kLeastInputDelay,
            .seatInputs = [](int, const platform::Input& input) { return std::vector<platform::Input>{input}; },
            .digest = [digest] { return digest; },
            .leaves = {},
            .live = false,
            .realTime = false,
            .fallBack = {},
            .history = {},
            .caughtUp = {}};
}

// Runs the host's side here, with an idle program, until its player leaves or the match ends.
void play(Lockstep& lockstep, platform::Machine& machine) {
    machine.run([] {});
    lockstep.leave();
}

struct Played {
    Lockstep::End end;
    std::string message;
    long long ticks, dropped;
};

Played playAgainst(const Datagrams& theirs, bool goneAfter, std::uint64_t digest,
                   Connection& connection, Waits player = Waits(1, 2000)) {
    for (const auto& datagram : theirs) connection.guest.send(datagram);
    if (goneAfter) connection.guest.letGo();
    Lockstep lockstep(connection.host, player, hostSetup(digest));
    platform::headless::Witness witness;
    platform::Machine machine(lockstep, witness);
    play(lockstep, machine);
    return {lockstep.end(), lockstep.endMessage(), lockstep.figures().ticks, lockstep.figures().dropped};
}

std::vector<std::uint8_t> bytes(const wire::Message& message) { return wire::encode(message); }

Datagrams ticks(std::uint32_t from, std::uint32_t to) {
    Datagrams all;
    for (std::uint32_t n = from; n < to; ++n) all.push_back(bytes(tick(n)));
    return all;
}

TEST(Lockstep, MadeUpAndOutOfTurnDatagramsAreDroppedAndCounted) {
    // Made up: empty, of no message, a Bye too long, a Hello cut in its mark, every cut of a
    // real tick, and noise that the decoder refuses.
    Datagrams madeUp = {{}, {0}, {99, 1, 2}, {6, 6}, {1, 'B', 'l', 'x'}};
    const auto real = bytes(wire::Tick{0, 1, {{platform::Input::Kind::KeyDown, 'W', {}}}});
    for (std::size_t cut = 1; cut < real.size(); ++cut) madeUp.emplace_back(real.begin(), real.begin() + long(cut));
    std::mt19937 noise(11);
    while (madeUp.size() < 200) {
        std::vector<std::uint8_t> junk(noise() % 300);
        for (auto& b : junk) b = std::uint8_t(noise());
        if (!wire::decode(junk)) madeUp.push_back(junk);
    }
    // Real messages, out of turn.
    const Datagrams outOfTurn = {
        bytes(tick(0)),                         // a tick again
        bytes(tick(2)),                         // a tick before its time
        bytes(tick(500)),                       // far beyond any input delay
        bytes(wire::Clock{1, 3600}),            // the host's own clock, from the guest
        bytes(wire::Digest{31, 5}),             // not a tick of digests
        bytes(wire::Digest{0, 5}),
        bytes(wire::Hello{"1.0.0", 1, "Bob"}),  // the handshake is over
        bytes(wire::Welcome{"1.0.0", 1, 0, 1}),
    };
    // Half the made-up ones come before the match, the rest after its ticks.
    Datagrams theirs(madeUp.begin(), madeUp.begin() + 100);
    theirs.push_back(bytes(tick(0)));
    theirs.insert(theirs.end(), outOfTurn.begin(), outOfTurn.end());
    for (auto& t : ticks(1, 40)) theirs.push_back(t);
    theirs.push_back(bytes(wire::Digest{30, 77}));  // as ours: the games agree
    theirs.insert(theirs.end(), madeUp.begin() + 100, madeUp.end());

    Connection connection;
    const Played played = playAgainst(theirs, false, 77, connection, Waits(1, 1200));
    EXPECT_EQ(played.end, Lockstep::End::LeftHere) << played.message;
    EXPECT_EQ(played.message, "");
    EXPECT_EQ(played.ticks, 36);
    EXPECT_EQ(played.dropped, (long long)(madeUp.size() + outOfTurn.size()));
    // The other machine hears our ticks in turn, our digest and our leaving.
    const auto ours = heard(connection.guest);
    const auto sent = only<wire::Tick>(ours);
    ASSERT_FALSE(sent.empty());
    for (std::size_t n = 0; n < sent.size(); ++n) EXPECT_EQ(sent[n].tick, n);
    EXPECT_EQ(only<wire::Digest>(ours), (std::vector<wire::Digest>{{30, 77}}));
    EXPECT_TRUE(std::holds_alternative<wire::Bye>(ours.back()));
}

TEST(Lockstep, GamesThatDifferStopBothMachines) {
    Connection connection;
    auto theirs = ticks(0, 40);
    theirs.push_back(bytes(wire::Digest{30, 78}));
    const Played played = playAgainst(theirs, false, 77, connection);
    const std::string why = "the games on the two machines differ from tick 30";
    EXPECT_EQ(played.end, Lockstep::End::Differs);
    EXPECT_EQ(played.message, "the match stopped: " + why);
    EXPECT_EQ(played.ticks, 30);
    // The other machine is told why, and stops with the same line (as the next test shows).
    EXPECT_EQ(only<wire::Refuse>(heard(connection.guest)), (std::vector<wire::Refuse>{{why}}));
}

TEST(Lockstep, WhatTheOtherMachineDoesEndsTheMatchWithItsMessage) {
    struct Case {
        Datagrams last;
        bool gone;
        Lockstep::End end;
        std::string message;
        std::string farewell = "";  // what the link was told
    } cases[] = {
        {{bytes(wire::Bye{})}, false, Lockstep::End::OtherLeft, "the other player left"},
        {{bytes(wire::Refuse{"the games on the two machines differ from tick 30"})},
         false,
         Lockstep::End::Differs,
         "the match stopped: the games on the two machines differ from tick 30"},
        {{}, true, Lockstep::End::Lost, "the connection to the other player was lost"},
        // A room server that goes says why, and the player reads that.
        {{}, true, Lockstep::End::Lost, "the server is shutting down", "the server is shutting down"},
    };
    for (const Case& c : cases) {
        Connection connection;
        connection.host.told = c.farewell;
        auto theirs = ticks(0, 10);
        theirs.insert(theirs.end(), c.last.begin(), c.last.end());
        const auto start = std::chrono::steady_clock::now();
        const Played played = playAgainst(theirs, c.gone, 1, connection, Waits(1, 60000));
        EXPECT_EQ(played.end, c.end) << c.message;
        EXPECT_EQ(played.message, c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.message << ": at once";
    }
}

// A silent other machine is waited out as long as its link says (a room holds a silent player's
// seat a minute, a direct link gives up after a few seconds): then the match is lost, and not
// before; inputs that come within that time play on.
TEST(Lockstep, ASilenceIsWaitedOutAsLongAsTheLinkSays) {
    struct Case {
        int lostAfterMs;
        int silentMs;  // the other machine says nothing so long after its tenth tick
        Lockstep::End end;
    } cases[] = {
        {300, 1200, Lockstep::End::Lost},
        {3000, 1200, Lockstep::End::LeftHere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lostAfterMs);
        Connection connection;
        connection.host.lostAfterMs = c.lostAfterMs;
        for (const auto& datagram : ticks(0, 10)) connection.guest.send(datagram);
        std::thread later([&connection, &c] {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.silentMs));
            for (const auto& datagram : ticks(10, 40)) connection.guest.send(datagram);
        });
        const auto start = std::chrono::steady_clock::now();
        Waits player(1, 1000);
        Lockstep lockstep(connection.host, player, hostSetup(1));
        platform::headless::Witness witness;
        platform::Machine machine(lockstep, witness);
        play(lockstep, machine);
        const auto took = std::chrono::steady_clock::now() - start;
        later.join();
        EXPECT_EQ(lockstep.end(), c.end);
        if (c.end == Lockstep::End::Lost) {
            EXPECT_GE(took, std::chrono::milliseconds(c.lostAfterMs));
            EXPECT_LT(took, std::chrono::milliseconds(c.silentMs));
        } else {
            EXPECT_GE(lockstep.figures().ticks, 30) << "played on past the silence";
        }
    }
}

// A script's moments add up as its waits say, however they are split: the game is seen at
// the first tick at or after each, so that two machines' scripts can name the same moments.
TEST(Lockstep, ScriptMomentsAddUpAcrossTicks) {
    Connection connection;
    auto theirs = ticks(0, 20);
    for (const auto& datagram : theirs) connection.guest.send(datagram);
    Waits player(10, 10);
    Lockstep lockstep(connection.host, player, hostSetup(1));
    platform::headless::Witness witness;
    platform::Machine machine(lockstep, witness);
    play(lockstep, machine);
    EXPECT_EQ(lockstep.end(), Lockstep::End::LeftHere);
    // 100 ms: three idle ticks of 33, 33 and 34 ms, not ten ticks of one wait each.
    EXPECT_EQ(lockstep.figures().ticks, 3);
    EXPECT_EQ(machine.now(), 100 * platform::kUnitsPerMs);
}

// ---- The lockstep under the game --------------------------------------------------------------

// The other machine in a thread of its own, one input delay behind: its tick n goes out when
// our tick n + 1 arrives, just in time; it answers our digests alike, and it ends when we go.
class JustInTime {
public:
    explicit JustInTime(Link& link) : link_(link), thread_([this] { play(); }) {}
    ~JustInTime() { thread_.join(); }

private:
    void play() {
        for (;;) {
            const Link::Arrival a = link_.receive(100);
            if (a.kind == Kind::Gone) return;
            const auto message = wire::decode(a.bytes);
            if (!message) continue;
            if (const auto* t = std::get_if<wire::Tick>(&*message); t && t->tick > 0) put(link_, tick(t->tick - 1));
            if (std::holds_alternative<wire::Digest>(*message)) put(link_, *message);
            if (std::holds_alternative<wire::Bye>(*message)) return;
        }
    }
    Link& link_;
    std::thread thread_;
};

// The first key of a match starts the game loop inside its tick's handling, and the loop's
// passes are the ticks that follow, each run once: the match ends in step with the other machine.
TEST(Lockstep, ALoopAKeyStartsRunsItsTicksInTurn) {
    Connection connection;
    JustInTime other(connection.guest);
    Game game;
    std::istringstream script("click Form4.Image1\nwait 6500\npress D\nwait 500\nrelease D\nwait 91000\nscreens\n");
    std::ostringstream out, err;
    platform::headless::ScriptRunner runner(scriptProgram(game), script, out, err);
    runner.playSide(platform::headless::ScriptRunner::Side::Host);
    Lockstep lockstep(connection.host, runner.script(), hostSetup(1));
    runner.askThrough(lockstep);
    EXPECT_EQ(runner.run(), 0) << err.str();
    lockstep.leave();
    EXPECT_EQ(lockstep.end(), Lockstep::End::LeftHere) << lockstep.endMessage();
    EXPECT_EQ(lockstep.figures().dropped, 0);
    EXPECT_EQ(out.str().rfind("screens: Form6+ ", 0), 0u) << out.str();  // the results, in step
}

}  // namespace

// A host's seat taken back: the room's log replays at once, up to the last tick the host sent
// before it went, and play goes on from there with the ticks that follow it; the digest the log
// holds is checked against the replay's and not sent again, and a replay that went another way
// than the match stops there.
TEST(Lockstep, AHistoryReplaysToItsLastTickAndAPastThatDiffersStops) {
    struct Case {
        std::uint64_t loggedDigest;
        Lockstep::End end;
    } cases[] = {{77, Lockstep::End::LeftHere}, {78, Lockstep::End::Differs}};
    for (const Case& c : cases) {
        session::MatchLog history{{1, bytes(wire::Welcome{"1.0.0", 1, 3600, 1})},
                                  {2, bytes(wire::Hello{"1.0.0", 1, ""})}};
        for (std::uint32_t n = 0; n < 40; ++n) {
            history.push_back({1, bytes(tick(n))});
            history.push_back({2, bytes(tick(n))});
            if (n == 30) history.push_back({1, bytes(wire::Digest{30, c.loggedDigest})});
        }
        history.push_back({2, bytes(tick(40))});
        Connection connection;
        for (auto& t : ticks(41, 60)) connection.guest.send(t);
        Lockstep::Setup setup = hostSetup(77);
        setup.history = std::move(history);
        std::vector<std::uint32_t> caughtUp;
        setup.caughtUp = [&caughtUp](std::uint32_t at) { caughtUp.push_back(at); };
        Waits player(1, 300);
        Lockstep lockstep(connection.host, player, std::move(setup));
        platform::headless::Witness witness;
        platform::Machine machine(lockstep, witness);
        play(lockstep, machine);
        EXPECT_EQ(lockstep.end(), c.end) << lockstep.endMessage();
        const auto sent = heard(connection.guest);
        if (c.end == Lockstep::End::Differs) {
            EXPECT_EQ(lockstep.endMessage(), "the match stopped: the games on the two machines differ from tick 30");
            EXPECT_TRUE(caughtUp.empty());
            continue;
        }
        EXPECT_EQ(caughtUp, std::vector<std::uint32_t>{40});
        EXPECT_GE(lockstep.figures().ticks, 49);
        const auto ticksSent = only<wire::Tick>(sent);
        ASSERT_FALSE(ticksSent.empty());
        for (std::size_t n = 0; n < ticksSent.size(); ++n) EXPECT_EQ(ticksSent[n].tick, 40 + n);
        EXPECT_TRUE(only<wire::Digest>(sent).empty());
    }
}

// A watcher: both seats' inputs come from the room, the log's first and then live after their
// seat's byte; it runs what both players sent, plays out what was played once a player left,
// and sends nothing. A player's digest that differs from the watcher's copy stops it there.
TEST(Lockstep, AWatcherRunsBothSeatsAndSendsNothing) {
    const auto framed = [](int seat, const wire::Message& message) {
        std::vector<std::uint8_t> frame{std::uint8_t(seat)};
        const auto body = bytes(message);
        frame.insert(frame.end(), body.begin(), body.end());
        return frame;
    };
    for (const std::uint64_t guestsDigest : {77, 78}) {
        session::MatchLog history{{1, bytes(wire::Welcome{"1.0.0", 1, 3600, 1})}};
        for (std::uint32_t n = 0; n < 20; ++n)
            for (int seat : {1, 2}) history.push_back({seat, bytes(tick(n))});
        Connection connection;
        for (std::uint32_t n = 20; n < 50; ++n)
            for (int seat : {2, 1}) connection.guest.send(framed(seat, tick(n)));
        connection.guest.send(framed(2, wire::Digest{30, guestsDigest}));
        connection.guest.send(framed(1, wire::Bye{}));
        Lockstep::Setup setup = hostSetup(77);
        setup.seat = session::kWatching;
        setup.history = std::move(history);
        std::vector<std::uint32_t> caughtUp;
        setup.caughtUp = [&caughtUp](std::uint32_t at) { caughtUp.push_back(at); };
        Waits watcher(1, 60000);
        Lockstep lockstep(connection.host, watcher, std::move(setup));
        platform::headless::Witness witness;
        platform::Machine machine(lockstep, witness);
        play(lockstep, machine);
        EXPECT_EQ(caughtUp, std::vector<std::uint32_t>{20});
        EXPECT_TRUE(heard(connection.guest).empty());
        if (guestsDigest == 77) {
            EXPECT_EQ(lockstep.end(), Lockstep::End::OtherLeft) << lockstep.endMessage();
            EXPECT_EQ(lockstep.figures().ticks, 50);
        } else {
            EXPECT_EQ(lockstep.end(), Lockstep::End::Differs);
            EXPECT_EQ(lockstep.endMessage(),
                      "the match stopped: the game watched differs from the players' from tick 30");
        }
    }
}
