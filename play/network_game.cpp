#include "play/network_game.h"

#include <optional>
#include <utility>

#include "platform/net_error.h"
#include "platform/screens.h"
#include "play/lines.h"
#include "play/open_door.h"
#include "rules/digest.h"
#include "session/room_link.h"
#include "session/wire.h"

namespace play {

static_assert(rules::kLongestName <= session::wire::kLongestName, "a seat's name fits its network message");

namespace {

using Clock = std::chrono::steady_clock;
using End = session::Lockstep::End;

// The two machines met: the link between them, the seat here and the host's welcome; online,
// the room they met in and, for a seat taken back or a watcher, the match so far.
struct Meeting {
    std::unique_ptr<platform::Link> link;
    session::RoomLink* room = nullptr;  // the link, when it goes through a room server
    int seat = session::kHostSeat;
    session::wire::Welcome welcome;
    std::string code;
    session::MatchLog history;
};

// How the program waits while the machines meet: the player may leave meanwhile (Escape), a
// wait may have an end, and a room whose server went ends it too.
class Patience {
public:
    explicit Patience(Front& front) : front_(front) {}
    void giveUpAfter(Clock::duration wait) { giveUp_ = Clock::now() + wait; }
    void waitAsLongAsItTakes() { giveUp_ = Clock::time_point::max(); }
    void watch(const platform::Link* link) { link_ = link; }
    bool left() const { return left_; }
    session::KeepWaiting keepWaiting() {
        return [this] {
            left_ = left_ || front_.waitAside(0);
            return !left_ && Clock::now() < giveUp_ && !(link_ && !link_->farewell().empty());
        };
    }

private:
    Front& front_;
    const platform::Link* link_ = nullptr;
    bool left_ = false;
    Clock::time_point giveUp_ = Clock::time_point::max();
};

// What a host's notice says while he waits for a guest.
std::string waitingNotice(Front& front, const Place& place, const std::string& code) {
    const Manner manner = front.manner();
    if (place.online) return lines::roomToTell(code, manner.roomIsShown);
    return lines::waitingOnPort(place.port, front.addresses());
}

// A host whose guest went (or who has none yet) welcomes the next: true once welcomed.
bool welcomeNext(Front& front, Meeting& hosting, Patience& patience, const std::string& waiting) {
    patience.watch(hosting.link.get());
    const auto welcome = session::welcomeGuest(*hosting.link, ourIdentity(), front.timeOfDay(), patience.keepWaiting(),
                                               [&front, &waiting](const std::string& why) {
                                                   front.tell(lines::guestRefused(why));
                                                   front.showNotice(lines::guestRefused(why) + "\n\n" + waiting);
                                               });
    if (welcome) hosting.welcome = *welcome;
    return welcome.has_value();
}

// The refusals after which no later try can take a seat back: held too long, taken by a token
// not this one, no such room (or it expired), or a match that outgrew the server's log.
bool seatGone(std::optional<rooms::Refusal> refusal) {
    using enum rooms::Refusal;
    return refusal && (*refusal == Late || *refusal == Full || *refusal == Unknown || *refusal == Long ||
                       *refusal == Expired);
}

using Met = std::variant<Meeting, std::string>;

// The host waits for his first guest, with the room's code or the port to tell.
Met awaitGuest(Front& front, const Place& place, Meeting meeting, Patience& patience) {
    const std::string waiting = waitingNotice(front, place, meeting.code) + "\n" + lines::kEscapeLeaves;
    front.showNotice(waiting);
    if (auto waits = front.manner().hostWaits) patience.giveUpAfter(*waits);
    if (!welcomeNext(front, meeting, patience, waiting))
        return patience.left() ? "" : meeting.link->farewell().empty() ? lines::noOneJoined() : meeting.link->farewell();
    return meeting;
}

// The guest says hello to the host, who welcomes him or refuses; `unanswered` when he does not
// answer in time.
Met greetHost(Meeting meeting, Patience& patience, const std::string& unanswered) {
    meeting.seat = session::kGuestSeat;
    patience.watch(meeting.link.get());
    auto answer = session::joinHost(*meeting.link, ourIdentity(), patience.keepWaiting());
    if (patience.left()) return "";
    if (const auto* refuse = std::get_if<session::wire::Refuse>(&answer)) return lines::hostRefused(refuse->reason);
    if (const auto* welcome = std::get_if<session::wire::Welcome>(&answer)) {
        meeting.welcome = *welcome;
        return meeting;
    }
    return meeting.link->farewell().empty() ? unanswered : meeting.link->farewell();
}

// A watcher come before the match began waits for it, for as long as the room is there: the
// players' messages until the host's welcome are the match so far.
Met awaitMatch(Front& front, Meeting meeting, Patience& patience) {
    std::optional<session::wire::Welcome> welcome = session::welcomeOf(meeting.history);
    if (!welcome) {
        front.showNotice(lines::waitingForMatch(meeting.code) + "\n" + lines::kEscapeLeaves);
        patience.watch(meeting.link.get());
        patience.waitAsLongAsItTakes();
    }
    const session::KeepWaiting keepWaiting = patience.keepWaiting();
    while (!welcome && keepWaiting()) {
        const platform::Link::Arrival arrival = meeting.link->receive(100);
        if (arrival.kind == platform::Link::Arrival::Kind::Gone) break;
        if (arrival.kind != platform::Link::Arrival::Kind::Datagram) continue;
        if (auto message = session::readFrame(arrival.bytes)) meeting.history.push_back(std::move(*message));
        welcome = session::welcomeOf(meeting.history);
    }
    if (patience.left()) return "";
    if (!welcome) return meeting.link->farewell().empty() ? lines::matchOver() : meeting.link->farewell();
    meeting.welcome = *welcome;
    return meeting;
}

// Meets the other player in a room: opens it and waits for a guest, takes its guest's seat (or
// back a seat kept), or watches its match.
Met meetOnline(Front& front, const Place& place, Patience& patience) {
    auto server = serverAt(place.server);
    if (const auto* why = std::get_if<std::string>(&server)) return *why;
    const rooms::ServerAddress& address = std::get<rooms::ServerAddress>(server);
    const std::string name = address.url();
    const bool watching = place.watching;
    const std::string token =
        !place.token.empty() || watching || place.room.empty() ? place.token : front.keptSeat(place.room);
    front.showNotice((watching         ? lines::watchingRoom(place.room, name)
                      : !token.empty() ? lines::takingSeatBack(place.room, name)
                      : place.hosting  ? lines::openingRoom(name)
                                       : lines::joiningRoom(place.room, name)) +
                     "\n" + lines::kEscapeLeaves);
    if (!place.hosting) patience.giveUpAfter(kGuestTries);
    // A seat not taken back: its token is kept unless the server said the seat is gone (a
    // player who left meanwhile did not say bye: his seat is still held).
    const auto notEntered = [&](std::string line, std::optional<rooms::Refusal> refused) -> Met {
        if (patience.left()) return "";
        if (token.empty()) return line;
        if (seatGone(refused)) {
            front.forgetSeat(place.room);
            return line;
        }
        return line + "; " + lines::takeSeatBackLater(front.manner().page);
    };
    std::unique_ptr<platform::MessageSocket> socket;
    try {
        socket = front.connect(address, place.room, patience.keepWaiting());
    } catch (const platform::NetError& e) {
        return notEntered(e.what(), std::nullopt);
    }
    if (!socket) return notEntered(lines::serverSilent(name), std::nullopt);
    std::optional<rooms::Refusal> refused;
    auto keepWaiting = patience.keepWaiting();
    auto entry = watching         ? session::RoomLink::watch(std::move(socket), name, place.room, keepWaiting)
                 : !token.empty() ? session::RoomLink::rejoin(std::move(socket), name, place.room, token, keepWaiting,
                                                              &refused)
                 : place.hosting  ? session::RoomLink::open(std::move(socket), name, keepWaiting)
                                  : session::RoomLink::join(std::move(socket), name, place.room, keepWaiting);
    if (auto* why = std::get_if<std::string>(&entry))
        return notEntered(why->empty() ? lines::serverSilent(name) : *why, refused);
    std::unique_ptr<session::RoomLink> link = std::move(std::get<std::unique_ptr<session::RoomLink>>(entry));
    Meeting meeting;
    meeting.code = link->code();
    meeting.room = link.get();
    // After a drop the link takes its seat back by itself, over a new connection.
    link->reconnectWith(front.reconnect(address, meeting.code));
    meeting.seat = watching ? session::kWatching : link->seat();
    front.entered(meeting.code, meeting.seat, link->token(), !token.empty());
    meeting.link = std::move(link);
    front.showRoom({meeting.code, meeting.seat, -1, 0});
    if (watching || !token.empty()) {
        meeting.history = meeting.room->takeLog();
        if (watching) return awaitMatch(front, std::move(meeting), patience);
        const std::optional<session::wire::Welcome> welcome = session::welcomeOf(meeting.history);
        if (!welcome) return lines::notBegun(meeting.code);
        meeting.welcome = *welcome;
        return meeting;
    }
    if (place.hosting) return awaitGuest(front, place, std::move(meeting), patience);
    const std::string unanswered = lines::hostSilent(meeting.code);
    return greetHost(std::move(meeting), patience, unanswered);
}

// Meets the other machine directly: waits for a guest on the port, or joins the host there.
Met meetDirect(Front& front, const Place& place, Patience& patience) {
    Meeting meeting;
    if (place.hosting) {
        meeting.link = front.hostDirect(place.port);
        return awaitGuest(front, place, std::move(meeting), patience);
    }
    front.showNotice(lines::joiningHost(place.host + ":" + std::to_string(place.port)) + "\n" + lines::kEscapeLeaves);
    patience.giveUpAfter(kGuestTries);
    meeting.link = front.joinDirect(place.host, place.port);
    return greetHost(std::move(meeting), patience, lines::hostUnreachable(place.host, place.port));
}

Met meet(Front& front, const Place& place, Patience& patience) {
    try {
        return place.online ? meetOnline(front, place, patience) : meetDirect(front, place, patience);
    } catch (const platform::NetError& e) {
        return patience.left() ? "" : std::string(e.what());
    }
}

// The players here in a match: the room's round trip and how many watch are shown about once a
// second, a guest is told what only the host decides, and only this seat's boxes show a caret.
class PlayersHere final : public platform::InputSource {
public:
    PlayersHere(Front& front, platform::InputSource& players, const Meeting& meeting)
        : front_(front), players_(players), meeting_(meeting) {}
    bool next(platform::Outside& outside) override {
        if (!boxesTold_) {
            // (Asked first inside the match's run, on its machine.) Only the seat's own boxes
            // show their caret here: a watcher types into none.
            boxesTold_ = true;
            std::vector<std::string>& elsewhere = platform::screens().typedElsewhere;
            for (int seat : {session::kHostSeat, session::kGuestSeat})
                if (seat != meeting_.seat)
                    for (std::string& box : rules::boxesOfSeat(seat)) elsewhere.push_back(std::move(box));
        }
        if (const auto now = Clock::now(); meeting_.room && now >= due_) {
            due_ = now + std::chrono::seconds(1);
            const bool watching = meeting_.seat == session::kWatching;
            front_.showRoom({meeting_.code, meeting_.seat, watching ? -1 : meeting_.room->roundTripMs(),
                             meeting_.room->watchers()});
        }
        // A guest who clicks what only the host decides is told so, in place of nothing.
        Told told(outside, [this](const platform::Input& input) {
            if (meeting_.seat == session::kGuestSeat && rules::onlyTheHostClicks(input))
                front_.showNotice(lines::hostDecides(), std::chrono::seconds(3));
        });
        return players_.next(told);
    }

private:
    // What the players hand over, looked at on its way.
    class Told final : public platform::Outside {
    public:
        Told(platform::Outside& to, std::function<void(const platform::Input&)> look)
            : to_(to), look_(std::move(look)) {}
        std::int64_t now() const override { return to_.now(); }
        long long passes() const override { return to_.passes(); }
        bool inLoop() const override { return to_.inLoop(); }
        void setTimeOfDay(std::int64_t seconds) override { to_.setTimeOfDay(seconds); }
        void send(platform::Input input) override {
            look_(input);
            to_.send(std::move(input));
        }
        void runUntil(std::int64_t moment) override { to_.runUntil(moment); }
        bool runPasses(int count) override { return to_.runPasses(count); }

    private:
        platform::Outside& to_;
        std::function<void(const platform::Input&)> look_;
    };

    Front& front_;
    platform::InputSource& players_;
    const Meeting& meeting_;
    Clock::time_point due_{};
    bool boxesTold_ = false;
};

// One match with the other machine, from the start menu on; a watcher's and a seat taken
// back's from the match so far, replayed at once. How it ended, and the line for the player.
std::pair<End, std::string> playMatch(Front& front, Meeting& meeting) {
    Game game;
    rules::SeatRules seats(game, meeting.seat);
    const bool watching = meeting.seat == session::kWatching;
    std::unique_ptr<Stage> stage = front.stage(game, {meeting.code, meeting.seat, -1, 0});
    session::Lockstep::Setup setup = lockstepSetup(game, seats, meeting.seat, meeting.welcome, front.pace());
    setup.fallBack = [&front](std::chrono::microseconds by) { front.fallBack(by); };
    if (!meeting.history.empty()) {
        front.showNotice(lines::catchingUp());
        setup.caughtUp = [&front, watching](std::uint32_t tick) {
            if (watching) return front.showNotice(lines::watchingNow(), std::chrono::seconds(3));
            front.showNotice("");
            front.rejoined(tick);
        };
    }
    setup.history = std::move(meeting.history);
    stage->prepare(setup);
    PlayersHere players(front, stage->players(), meeting);
    session::Lockstep lockstep(*meeting.link, players, std::move(setup));
    const platform::Link& link = *meeting.link;
    // A live program shows the player what the match waits for, and lets him leave meanwhile.
    if (front.pace().live)
        lockstep.whileWaiting({[&front, &link](std::chrono::milliseconds waited) {
                                   if (const std::string line = waitingLine(link, waited); !line.empty())
                                       front.showNotice(line);
                                   return front.waitAside(2);
                               },
                               [&front] { front.showNotice(""); }});
    stage->run(game, lockstep);
    stage->over(lockstep, link);
    lockstep.leave();
    // The room stays shown, without the round trip of a match no longer played.
    front.showRoom({meeting.code, meeting.seat, -1, 0});
    const End end = lockstep.end();
    std::string why = watching && end == End::OtherLeft ? lines::matchOver() : lockstep.endMessage();
    if (end == End::Differs && !stage->recordedWhere().empty()) why += "; " + lines::recordedIn(stage->recordedWhere());
    return {end, why};
}

}  // namespace

std::variant<rooms::ServerAddress, std::string> serverAt(const std::string& url) {
    if (url.empty()) return lines::noServerNamed();
    std::string why;
    if (auto address = rooms::readServerAddress(url, &why)) return *address;
    return lines::badServer(url, why);
}

session::Identity ourIdentity() { return {BLIXO_VERSION, Game::kRules}; }

session::Lockstep::Setup lockstepSetup(Game& game, rules::SeatRules& seats, int seat,
                                       const session::wire::Welcome& welcome, Pace pace) {
    return {
        .seat = seat,
        .timeOfDay = welcome.timeOfDay,
        .inputDelay = welcome.inputDelay,
        .seatInputs = std::ref(seats),
        .digest = [&game] { return rules::digestWord(game); },
        // EXIT, on the start menu or the results screen, leaves the match as Escape does.
        .leaves =
            [](const platform::Input& input) {
                return input.kind == platform::Input::Kind::Click &&
                       (input.text == std::string(screens::StartMenu::kName) + "." + screens::StartMenu::kExit ||
                        input.text == std::string(screens::Results::kName) + "." + screens::Results::kExit);
            },
        .live = pace.live,
        .realTime = pace.realTime,
        .fallBack = {},
        .history = {},
        .caughtUp = {},
    };
}

std::string waitingLine(const platform::Link& link, std::chrono::milliseconds waited) {
    if (const auto away = link.away())
        return away->here ? lines::reconnecting(away->seconds) : lines::otherReconnecting(away->seconds);
    return waited >= std::chrono::milliseconds(250) ? lines::waitingForOther() : "";
}

Outcome playNetworkGame(Front& front, const Place& place) {
    Patience patience(front);
    Met met = meet(front, place, patience);
    front.showNotice("");
    if (auto* why = std::get_if<std::string>(&met)) {
        front.showRoom({});
        return {.end = End::Playing, .why = *why, .seat = session::kHostSeat, .met = false};
    }
    Meeting& meeting = std::get<Meeting>(met);
    const bool online = meeting.room != nullptr, watching = meeting.seat == session::kWatching;
    for (;;) {
        // Kept for the program started again, should it go before the match ends; however the
        // match ends here, the seat is no longer this machine's to take back.
        if (online && !watching) front.keepSeat(meeting.code, meeting.seat == session::kHostSeat, meeting.room->token());
        const auto played = playMatch(front, meeting);
        const End end = played.first;
        std::string why = played.second;
        if (online && !watching) front.forgetSeat(meeting.code);
        const Outcome outcome{.end = end, .why = why, .seat = meeting.seat, .met = true};
        if (end == End::Playing || end == End::LeftHere || !front.manner().playsOn) {
            front.showRoom({});
            return outcome;
        }
        front.tell(why);
        // A guest and a watcher go on with a game of their own, as the program has it.
        if (meeting.seat != session::kHostSeat) {
            front.showRoom({});
            return outcome;
        }
        // The host plays on alone, in the same room or on the same port, until a new guest is
        // welcomed there.
        meeting.link->letGo();
        const std::string waiting = waitingNotice(front, place, meeting.code);
        for (;;) {
            Game own;
            front.startAgain();
            std::optional<OpenDoor> door;
            front.playAlone(own, [&](platform::InputSource& players) -> platform::InputSource& {
                return door.emplace(
                    players, [&front](const std::string& notice) { front.showNotice(notice); }, own, *meeting.link,
                    waiting, why, online);
            });
            if (!door || !door->knocked) {
                front.showRoom({});
                return {.end = End::LeftHere, .why = "", .seat = meeting.seat, .met = true};
            }
            Patience next(front);
            next.giveUpAfter(kGuestSaysHelloWithin);
            if (welcomeNext(front, meeting, next, waiting)) break;
            if (next.left()) {
                front.showRoom({});
                return {.end = End::LeftHere, .why = "", .seat = meeting.seat, .met = true};
            }
            why = meeting.link->farewell().empty() ? lines::noOneJoined() : meeting.link->farewell();
        }
        front.showNotice("");
    }
}

}  // namespace play
