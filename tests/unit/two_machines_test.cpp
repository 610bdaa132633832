// Two games in one process: a host and a guest, each on a machine of its own on a thread of its
// own, play one network match over a connection in memory, wired as the driver wires them.
// Both copies see the same game at every look, and each sees what the other's player did.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "app/network_scenario.h"
#include "screens/game.h"
#include "session/lockstep.h"
#include "tests/unit/memory_link.h"

namespace {

struct Side {
    std::string script;
    std::ostringstream out, err;
    int status = -1;
};

void play(platform::Link& link, int seat, Side& side) {
    const session::wire::Welcome welcome{BLIXO_VERSION, Game::kRules, 12 * 3600, session::wire::kLeastInputDelay};
    std::istringstream script(side.script);
    side.status = playNetworkScript(link, seat, welcome, script, side.out, side.err);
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
