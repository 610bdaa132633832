#include "app/web_online.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <variant>

#include "app/network_match.h"
#include "platform/machine.h"
#include "platform/web/websocket.h"
#include "rooms/protocol.h"
#include "screens/game.h"
#include "session/room_link.h"

namespace {

using platform::web::Page;
using Clock = std::chrono::steady_clock;

// A guest gives up on a host that does not answer after this long.
constexpr auto kHostAnswersWithin = std::chrono::seconds(20);
// The round trip in the bar is renewed this often.
constexpr auto kRoundTripShownEvery = std::chrono::seconds(1);

void tell(const std::string& line) { std::fprintf(stderr, "blixo-blaxo: %s\n", line.c_str()); }

// The page's match, with the round trip to the other machine kept up to date in the bar.
class ShowingRoundTrip final : public platform::InputSource {
public:
    ShowingRoundTrip(platform::InputSource& play, const platform::Link& link, std::string code)
        : play_(play), link_(link), code_(std::move(code)) {}
    bool next(platform::Outside& outside) override {
        if (const auto now = Clock::now(); now - shown_ >= kRoundTripShownEvery) {
            shown_ = now;
            Page::showRoom(code_, link_.roundTripMs());
        }
        return play_.next(outside);
    }

private:
    platform::InputSource& play_;
    const platform::Link& link_;
    std::string code_;
    Clock::time_point shown_{};
};

// The two machines met in the room: the link, the seat here and the host's welcome; or the
// line that says why not ("" when the player left meanwhile).
struct Met {
    std::unique_ptr<session::RoomLink> link;
    int seat = session::kHostSeat;
    session::wire::Welcome welcome;
};

std::variant<Met, std::string> meet(Page& page, const Page::RoomAsk& ask) {
    std::string why;
    const std::string server = Page::roomServer();
    const std::optional<rooms::ServerAddress> address = rooms::readServerAddress(server, &why);
    if (!address) return "the page cannot name its room server " + server + ": " + why;
    std::string code;
    if (!ask.open) {
        const std::optional<std::string> read = rooms::readCode(ask.code);
        if (!read) return "\"" + ask.code + "\" is not a room's code: it has six letters and digits, such as 4K7P2M";
        code = *read;
    }
    const std::string url = address->url();
    const std::string socketUrl = url.substr(0, url.size() - address->path.size()) + address->target(code);
    page.showNotice(ask.open ? "opening a room\n(Escape leaves)" : "joining room " + code + "\n(Escape leaves)");
    bool left = false;
    auto giveUp = Clock::time_point::max();
    Met met;
    // The page's events are taken between the link's waits, which let the browser run; a link
    // whose server went has nothing more to wait for.
    const session::KeepWaiting keepWaiting = [&] {
        left = left || page.waitAside(0);
        return !left && Clock::now() < giveUp && !(met.link && !met.link->farewell().empty());
    };
    auto socket = std::make_unique<platform::web::WebSocket>(socketUrl);
    session::RoomLink::Entry entry = ask.open ? session::RoomLink::open(std::move(socket), url, keepWaiting)
                                              : session::RoomLink::join(std::move(socket), url, code, keepWaiting);
    if (auto* refused = std::get_if<std::string>(&entry)) return left ? "" : *refused;
    met.link = std::move(std::get<std::unique_ptr<session::RoomLink>>(entry));
    Page::showRoom(met.link->code());
    if (ask.open) {
        page.showNotice("waiting for the other player\nroom " + met.link->code() +
                        ": give the other player its code or its link, above\n(Escape leaves)");
        const auto welcome = session::welcomeGuest(
            *met.link, ourIdentity(), std::uint32_t(Page::localTimeOfDay()), keepWaiting, [](const std::string& why) {
                tell("a guest was refused: " + why);
                Page::showNotice("a guest was refused: " + why, std::chrono::seconds(5));
            });
        if (!welcome) return left ? "" : met.link->farewell();
        met.welcome = *welcome;
        return met;
    }
    giveUp = Clock::now() + kHostAnswersWithin;
    auto answer = session::joinHost(*met.link, ourIdentity(), keepWaiting);
    if (left) return "";
    if (const auto* refuse = std::get_if<session::wire::Refuse>(&answer)) return "the host refused: " + refuse->reason;
    if (const auto* welcome = std::get_if<session::wire::Welcome>(&answer)) {
        met.seat = session::kGuestSeat;
        met.welcome = *welcome;
        return met;
    }
    return met.link->farewell().empty() ? "the host of room " + code + " does not answer" : met.link->farewell();
}

}  // namespace

OnlineEnd playOnline(Page& page, const Page::RoomAsk& ask) {
    auto met = meet(page, ask);
    Page::showNotice("");
    if (auto* why = std::get_if<std::string>(&met)) {
        Page::showRoom("");
        if (!why->empty()) tell(*why);
        return {true, *why};
    }
    Met& meeting = std::get<Met>(met);
    Game game;
    SeatRules rules(game, meeting.seat);
    session::Lockstep lockstep(
        *meeting.link, page,
        lockstepSetup(game, rules, meeting.seat, meeting.welcome,
                      {.live = true, .realTime = false, .fallBack = [&page](std::chrono::microseconds by) {
                           page.fallBack(by);
                       }}));
    lockstep.whileWaiting({[&page](std::chrono::milliseconds waited) {
                               if (waited >= std::chrono::milliseconds(250))
                                   Page::showNotice("waiting for the other player");
                               return page.waitAside(2);
                           },
                           [] { Page::showNotice(""); }});
    ShowingRoundTrip play(lockstep, *meeting.link, meeting.link->code());
    page.startAgain();
    platform::Machine machine(play, page);
    machine.run([&game] { game.start(); });
    lockstep.leave();
    Page::showRoom("");
    using End = session::Lockstep::End;
    if (lockstep.end() == End::Playing || lockstep.end() == End::LeftHere) return {false, ""};
    const std::string why = lockstep.endMessage();
    tell(why);
    return {true, why};
}
