// Two games in one process: a host and a guest, each on a machine of its own on a thread of its
// own, meet and play one network match over a connection in memory, through the driver's front.
// Both copies see the same game at every look, and each sees what the other's player did.
#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "app/script_front.h"
#include "screens/game.h"
#include "session/lockstep.h"
#include "session/wire.h"
#include "tests/unit/memory_link.h"

namespace {

struct Side {
    std::string script;
    std::ostringstream out, err;
    int status = -1;
};

// A link lent for one game, whose owner keeps it.
class Lent final : public platform::Link {
public:
    explicit Lent(platform::Link& link) : link_(link) {}
    bool connected(int ms) override { return link_.connected(ms); }
    void send(std::span<const std::uint8_t> bytes) override { link_.send(bytes); }
    Arrival receive(int ms) override { return link_.receive(ms); }
    int roundTripMs() const override { return link_.roundTripMs(); }
    int roundTripVarianceMs() const override { return link_.roundTripVarianceMs(); }
    std::uint64_t bytesSent() const override { return link_.bytesSent(); }
    std::uint64_t bytesReceived() const override { return link_.bytesReceived(); }
    void letGo() override { link_.letGo(); }
    std::string farewell() const override { return link_.farewell(); }

private:
    platform::Link& link_;
};

// The driver's front, whose direct links are the ends of a connection in memory.
class OverMemory final : public ScriptFront {
public:
    OverMemory(platform::Link& end, std::istream& script, std::ostream& out, std::ostream& err)
        : ScriptFront(script, out, err), end_(end) {}
    std::unique_ptr<platform::Link> hostDirect(int) override { return std::make_unique<Lent>(end_); }
    std::unique_ptr<platform::Link> joinDirect(const std::string&, int) override { return std::make_unique<Lent>(end_); }

private:
    platform::Link& end_;
};

// The side of `seat` meets the other over `link` (the host welcomes the guest) and plays its
// script, as the driver's --host and --join do.
void play(platform::Link& link, int seat, Side& side) {
    std::istringstream script(side.script);
    OverMemory front(link, script, side.out, side.err);
    const bool hosting = seat == session::kHostSeat;
    side.status = playNetworkScenario(front, {.hosting = hosting,
                                              .host = hosting ? "" : "memory",
                                              .port = 7350,
                                              .online = false,
                                              .server = {},
                                              .room = {},
                                              .token = {},
                                              .watching = false});
}

// What both sides print at the same moments: the menu, then the match after both steered.
const char* const kLooks =
    "print Form4.Text1.Text\nprint Form4.Text3.Text\nwait 400\n"
    "wait 7000\nprint Form1.pl2.Caption\nprint Form1.l.Left\nprint Form1.r.Top\nprint Form1.b.Left\n";

TEST(TwoMachines, AHostAndAGuestPlayOneMatchInOneProcess) {
    tests::Connection connection;
    Side host, guest;
    // The host types his name and starts; the guest types his and steers once the match is on.
    host.script = std::string("type \"Ann\"\nwait 300\n") + "click Form4.Image1\n" + kLooks +
                  "wait 700\nprint Form1.r.Top\nwait 1000\n";
    guest.script = std::string("type \"Bob\"\nwait 300\n") + kLooks + "press Up\nwait 500\nrelease Up\nwait 200\n" +
                   "print Form1.r.Top\nwait 500\n";
    std::thread guestThread([&] { play(connection.guest, session::kGuestSeat, guest); });
    play(connection.host, session::kHostSeat, host);
    guestThread.join();

    EXPECT_EQ(host.status, 0) << host.err.str();
    EXPECT_EQ(guest.status, 0) << guest.err.str();
    EXPECT_EQ(host.err.str() + guest.err.str(), "");
    // The guest leaves first (a while after his last look, which the host then takes too): the
    // host's copy says so after the same looks.
    const std::string looks = guest.out.str();
    EXPECT_EQ(host.out.str(), looks + "left\n");
    EXPECT_NE(looks.find("Form4.Text1.Text=\"Ann\"\nForm4.Text3.Text=\"Bob\"\n"), std::string::npos) << looks;
    EXPECT_NE(looks.find("Form1.pl2.Caption=\"Bob \"\n"), std::string::npos) << looks;
    // The guest's mallet went up, in both copies.
    const auto top = [&looks](std::size_t from) {
        const std::size_t at = looks.find("Form1.r.Top=", from);
        return at == std::string::npos ? std::string() : looks.substr(at, looks.find('\n', at) - at);
    };
    EXPECT_NE(top(0), top(looks.find("Form1.b.Left")));
    EXPECT_NE(top(0), "");
}

}  // namespace

namespace {

// One end of a connection, keeping every message it sends.
class Overheard final : public platform::Link {
public:
    explicit Overheard(platform::Link& link) : link_(link) {}
    bool connected(int ms) override { return link_.connected(ms); }
    void send(std::span<const std::uint8_t> bytes) override {
        if (auto message = session::wire::decode(bytes)) sent.push_back(*message);
        link_.send(bytes);
    }
    Arrival receive(int ms) override { return link_.receive(ms); }
    int roundTripMs() const override { return 0; }
    int roundTripVarianceMs() const override { return 0; }
    std::uint64_t bytesSent() const override { return 0; }
    std::uint64_t bytesReceived() const override { return 0; }
    void letGo() override { link_.letGo(); }

    std::vector<session::wire::Message> sent;

private:
    platform::Link& link_;
};

// EXIT, on the start menu or the results screen, is one rule every time: the player who
// clicks it leaves, and the other's copy says so and goes on. The click never reaches the
// other machine, whose game would end with it.
TEST(TwoMachines, ThePlayerWhoClicksExitLeavesAndTheOtherIsTold) {
    struct Case {
        const char* what;
        int clicker;
        std::string script;  // the clicker's
    };
    const std::string toResults = "click Form4.Image1\nwait 100000\nprint Form6.Label2.Caption\n";
    const Case cases[] = {
        {"the host on the start menu", session::kHostSeat, "wait 500\nclick Form4.Image2\n"},
        {"the guest on the start menu", session::kGuestSeat, "wait 500\nclick Form4.Image2\n"},
        {"the host on the results screen", session::kHostSeat, toResults + "click Form6.Image3\n"},
    };
    for (const Case& c : cases) {
        tests::Connection connection;
        Side host, guest;
        Side& clicker = c.clicker == session::kHostSeat ? host : guest;
        Side& other = c.clicker == session::kHostSeat ? guest : host;
        clicker.script = c.script + "wait 5000\n";  // (a game that clicks EXIT never gets so far)
        other.script = "wait 200000\n";             // long after the click
        Overheard hostEnd(connection.host), guestEnd(connection.guest);
        std::thread guestThread([&] { play(guestEnd, session::kGuestSeat, guest); });
        play(hostEnd, session::kHostSeat, host);
        guestThread.join();
        for (const auto& message : (c.clicker == session::kHostSeat ? hostEnd : guestEnd).sent) {
            const auto* tick = std::get_if<session::wire::Tick>(&message);
            for (const platform::Input& input : tick ? tick->inputs : std::vector<platform::Input>{}) {
                EXPECT_TRUE(input.text != "Form4.Image2" && input.text != "Form6.Image3") << c.what << ": sent EXIT";
            }
        }
        EXPECT_EQ(clicker.status, 0) << c.what << ": " << clicker.err.str();
        EXPECT_EQ(other.status, 0) << c.what << ": " << other.err.str();
        EXPECT_EQ(clicker.out.str().find("left"), std::string::npos) << c.what << ": " << clicker.out.str();
        EXPECT_EQ(other.out.str(), "left\n") << c.what;
    }
}

}  // namespace
