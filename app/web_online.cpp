#include "app/web_online.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "app/network_match.h"
#include "app/open_door.h"
#include "app/recording_program.h"
#include "platform/machine.h"
#include "platform/web/websocket.h"
#include "rooms/protocol.h"
#include "screens/game.h"
#include "session/blocks.h"
#include "session/recorder.h"
#include "session/room_link.h"

namespace {

using platform::web::Page;
using Clock = std::chrono::steady_clock;

// A guest gives up on a host that does not answer after this long; a host on a new guest who
// knocked but does not say hello.
constexpr auto kHostAnswersWithin = std::chrono::seconds(20);
constexpr auto kGuestSaysHelloWithin = std::chrono::seconds(6);
// The round trip in the bar is renewed this often.
constexpr auto kRoundTripShownEvery = std::chrono::seconds(1);

// A line for the page's console, beside the notice: not an error of the page.
void tell(const std::string& line) { std::printf("blixo-blaxo: %s\n", line.c_str()); }

// The two machines met in the room: the link, the seat here and the host's welcome; a
// watcher's (seat kWatching) and a seat taken back's, the match so far.
struct Met {
    std::unique_ptr<session::RoomLink> link;
    int seat = session::kHostSeat;
    session::wire::Welcome welcome;
    session::MatchLog history;
};

// How the page waits on the room server: the players' events are taken between the link's
// waits (which let the browser run), Escape gives up, and so does a link whose server went.
class Patience {
public:
    Patience(Page& page, const Met& met) : page_(page), met_(met) {}
    void giveUpAfter(Clock::duration wait) { giveUp_ = Clock::now() + wait; }
    bool left() const { return left_; }
    session::KeepWaiting keepWaiting() {
        return [this] {
            left_ = left_ || page_.waitAside(0);
            return !left_ && Clock::now() < giveUp_ && !(met_.link && !met_.link->farewell().empty());
        };
    }

private:
    Page& page_;
    const Met& met_;
    bool left_ = false;
    Clock::time_point giveUp_ = Clock::time_point::max();
};

std::string waitingNotice(const std::string& code) {
    return "waiting for the other player\nroom " + code + ": give the other player its code or its link, " +
           Page::whereTheRoomIs();
}

// A host refused a guest (another version of the game) and waits on.
std::function<void(const std::string&)> refusedGuest(const std::string& waiting) {
    return [waiting](const std::string& why) {
        tell("a guest was refused: " + why);
        Page::showNotice("a guest was refused: " + why + "\n\n" + waiting);
    };
}

// The socket to the room server, at the address that names the room `code` (none opens one),
// so that a proxy sends it to the server that holds it.
std::unique_ptr<platform::web::WebSocket> socketTo(const rooms::ServerAddress& address, const std::string& code) {
    const std::string url = address.url();
    Page::farewellWhenGoing(rooms::writeRequest(rooms::Bye{}));
    return std::make_unique<platform::web::WebSocket>(url.substr(0, url.size() - address.path.size()) +
                                                      address.target(code));
}

// A seat taken back, or a match watched: the match so far from the room's log, or why it cannot
// be followed.
std::variant<Met, std::string> soFar(Met met) {
    met.history = met.link->takeLog();
    const std::optional<session::wire::Welcome> welcome = session::welcomeOf(met.history);
    if (!welcome) return "the match in room " + met.link->code() + " has not begun yet: try again once it has";
    met.seat = met.link->seat();
    met.welcome = *welcome;
    return met;
}

// Opens the room, or takes its guest's seat (or back the seat this tab held there), and meets
// the other player there; the line that says why not ("" when the player left meanwhile).
std::variant<Met, std::string> meet(Page& page, const Page::RoomAsk& ask) {
    std::string why;
    const std::string server = Page::roomServer();
    const std::optional<rooms::ServerAddress> address = rooms::readServerAddress(server, &why);
    if (!address) return "the page cannot name its room server " + server + ": " + why;
    std::string code;
    if (!ask.open) {
        const std::optional<std::string> read = rooms::readCode(ask.code);
        if (!read)
            return "\"" + ask.code +
                   "\" is not a room's code: it is the letters and digits the host's game shows, such as 4K7P2M";
        code = *read;
    }
    const std::string url = address->url();
    const std::string token = ask.open ? "" : Page::keptSeat(code);
    page.showNotice((ask.open        ? "opening a room"
                     : token.empty() ? "joining room " + code
                                     : "taking back your seat in room " + code) +
                    "\n(Escape leaves)");
    Met met;
    Patience patience(page, met);
    session::RoomLink::Entry entry =
        ask.open        ? session::RoomLink::open(socketTo(*address, ""), url, patience.keepWaiting())
        : token.empty() ? session::RoomLink::join(socketTo(*address, code), url, code, patience.keepWaiting())
                        : session::RoomLink::rejoin(socketTo(*address, code), url, code, token, patience.keepWaiting());
    if (auto* refused = std::get_if<std::string>(&entry)) {
        if (!token.empty()) Page::forgetSeat(code);
        return patience.left() ? "" : *refused;
    }
    met.link = std::move(std::get<std::unique_ptr<session::RoomLink>>(entry));
    // After a drop the link takes its seat back by itself, over a new connection.
    met.link->reconnectWith(
        [address = *address, code = met.link->code()]() -> std::unique_ptr<platform::MessageSocket> {
            return socketTo(address, code);
        });
    Page::showRoom(met.link->code());
    if (!token.empty()) {
        auto back = soFar(std::move(met));
        if (std::holds_alternative<std::string>(back)) Page::forgetSeat(code);
        return back;
    }
    if (ask.open) {
        const std::string waiting = waitingNotice(met.link->code()) + "\n(Escape leaves)";
        page.showNotice(waiting);
        const auto welcome = session::welcomeGuest(*met.link, ourIdentity(), std::uint32_t(Page::localTimeOfDay()),
                                                   patience.keepWaiting(), refusedGuest(waiting));
        if (!welcome) return patience.left() ? "" : met.link->farewell();
        met.welcome = *welcome;
        return met;
    }
    patience.giveUpAfter(kHostAnswersWithin);
    auto answer = session::joinHost(*met.link, ourIdentity(), patience.keepWaiting());
    if (patience.left()) return "";
    if (const auto* refuse = std::get_if<session::wire::Refuse>(&answer)) return "the host refused: " + refuse->reason;
    if (const auto* welcome = std::get_if<session::wire::Welcome>(&answer)) {
        met.seat = session::kGuestSeat;
        met.welcome = *welcome;
        return met;
    }
    return met.link->farewell().empty() ? "the host of room " + code + " does not answer" : met.link->farewell();
}

// The page's match, with the round trip to the other machine and how many watch kept up to
// date in the bar.
class ShowingRoundTrip final : public platform::InputSource {
public:
    ShowingRoundTrip(platform::InputSource& play, const session::RoomLink& link) : play_(play), link_(link) {}
    bool next(platform::Outside& outside) override {
        if (const auto now = Clock::now(); now - shown_ >= kRoundTripShownEvery) {
            shown_ = now;
            Page::showRoom(link_.code(), link_.roundTripMs(), link_.watchers(), link_.seat() == session::kWatching);
        }
        return play_.next(outside);
    }

private:
    platform::InputSource& play_;
    const session::RoomLink& link_;
    Clock::time_point shown_{};
};

// One match with the other player, from the start menu on; a watcher's and a seat taken back's
// from the room's log, replayed at once.
OnlineEnd playMatch(Page& page, Met& met) {
    Game game;
    SeatRules rules(game, met.seat);
    session::Lockstep::Setup setup = lockstepSetup(
        game, rules, met.seat, met.welcome,
        {.live = true, .realTime = false, .fallBack = [&page](std::chrono::microseconds by) { page.fallBack(by); }});
    const bool watching = met.seat == session::kWatching;
    const std::string code = met.link->code();
    // Kept for the page loaded again, should it go before the match ends.
    if (!watching) Page::keepSeat(code, met.link->token());
    if (!met.history.empty()) {
        Page::showNotice("catching up");
        Page::letBrowserDraw();
        setup.caughtUp = [&page, watching](std::uint32_t tick) {
            page.drawWhole();
            if (watching) return Page::showNotice("watching: Escape leaves", std::chrono::seconds(3));
            Page::showNotice("");
            tell("rejoined at tick " + std::to_string(tick));
        };
    }
    setup.history = std::move(met.history);
    session::Lockstep lockstep(*met.link, page, std::move(setup));
    const session::RoomLink& link = *met.link;
    lockstep.whileWaiting({[&page, &link](std::chrono::milliseconds waited) {
                               if (const std::string line = waitingLine(link, waited); !line.empty())
                                   Page::showNotice(line);
                               return page.waitAside(2);
                           },
                           [] { Page::showNotice(""); }});
    // Recorded as the desktop records its network games, into memory: the bar offers it once
    // the match is over.
    session::BlocksInMemory recording;
    session::Recorder recorder(lockstep, recording, {BLIXO_VERSION, Game::kRules, "page", ""}, digestOf(game));
    ShowingRoundTrip play(recorder, *met.link);
    // (A page that goes meanwhile, closed or loaded again, says nothing: its seat is held.)
    page.startAgain();
    platform::Machine machine(play, page);
    const auto ending = machine.run([&game] { game.start(); });
    lockstep.leave();
    // However the match ended here, the seat is no longer this tab's to take back.
    if (!watching) Page::forgetSeat(code);
    recorder.finish(ending == platform::Machine::Ending::ProgramEnded);
    Page::offerRecording(recording.text(), "blixo-blaxo-" + met.link->code() + ".rec");
    Page::showRoom(met.link->code());
    using End = session::Lockstep::End;
    if (lockstep.end() == End::Playing || lockstep.end() == End::LeftHere) return {false, ""};
    if (watching && lockstep.end() == End::OtherLeft) return {true, "the match is over"};
    const std::string why = lockstep.endMessage();
    tell(why);
    return {true, why};
}

// A host whose guest went plays on alone in his room until the next guest is welcomed: true
// then, false when he left.
bool welcomeNext(Page& page, Met& hosting, std::string why) {
    for (;;) {
        Game own;
        OpenDoor door(
            page, [](const std::string& notice) { Page::showNotice(notice); }, own, *hosting.link,
            waitingNotice(hosting.link->code()), why, true);
        page.startAgain();
        platform::Machine machine(door, page);
        machine.run([&own] { own.start(); });
        if (!door.knocked) return false;
        Patience patience(page, hosting);
        patience.giveUpAfter(kGuestSaysHelloWithin);
        const auto welcome =
            session::welcomeGuest(*hosting.link, ourIdentity(), std::uint32_t(Page::localTimeOfDay()),
                                  patience.keepWaiting(), refusedGuest(waitingNotice(hosting.link->code())));
        if (welcome) {
            hosting.welcome = *welcome;
            Page::showNotice("");
            return true;
        }
        if (patience.left()) return false;
        why = "no one joined";
    }
}

}  // namespace

OnlineEnd watchOnline(Page& page, const std::string& typed) {
    const std::optional<std::string> code = rooms::readCode(typed);
    if (!code)
        return {true,
                "\"" + typed +
                    "\" is not a room's code: it is the letters and digits the host's game shows, such as 4K7P2M"};
    std::string why;
    const std::string server = Page::roomServer();
    const std::optional<rooms::ServerAddress> address = rooms::readServerAddress(server, &why);
    if (!address) return {true, "the page cannot name its room server " + server + ": " + why};
    const std::string url = address->url();
    page.showNotice("watching room " + *code + "\n(Escape leaves)");
    Met met;
    Patience patience(page, met);
    session::RoomLink::Entry entry =
        session::RoomLink::watch(socketTo(*address, *code), url, *code, patience.keepWaiting());
    Page::showNotice("");
    if (auto* refused = std::get_if<std::string>(&entry)) {
        if (!refused->empty()) tell(*refused);
        return {!patience.left(), *refused};
    }
    met.link = std::move(std::get<std::unique_ptr<session::RoomLink>>(entry));
    auto watched = soFar(std::move(met));
    if (auto* why = std::get_if<std::string>(&watched)) return {true, *why};
    const OnlineEnd end = playMatch(page, std::get<Met>(watched));
    Page::showRoom("");
    return end;
}

OnlineEnd playOnline(Page& page, const Page::RoomAsk& ask) {
    auto met = meet(page, ask);
    Page::showNotice("");
    if (auto* why = std::get_if<std::string>(&met)) {
        Page::showRoom("");
        if (!why->empty()) tell(*why);
        return {true, *why};
    }
    Met& meeting = std::get<Met>(met);
    for (;;) {
        OnlineEnd end = playMatch(page, meeting);
        // A guest, or a host whose room server went, goes on with a game of his own.
        if (!end.goOn || meeting.seat != session::kHostSeat || !meeting.link->farewell().empty()) {
            Page::showRoom("");
            return end;
        }
        meeting.link->letGo();
        if (!welcomeNext(page, meeting, end.why)) {
            Page::showRoom("");
            return {false, ""};
        }
    }
}
