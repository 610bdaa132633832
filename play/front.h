#pragma once
// What shows a network game to its player: the window, the page or the driver's script. The
// flow (play/network_game.h) is written once above this interface; each program implements it
// once, with its own backend, and knows nothing of the flow's steps.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/link.h"
#include "platform/machine.h"
#include "platform/message_socket.h"
#include "rooms/protocol.h"
#include "screens/game.h"
#include "session/handshake.h"
#include "session/lockstep.h"

namespace play {

// How a match keeps time: a live side (the window, the page) grants a tick at a time and falls
// back by what it waited; a script asks for as much as it likes, in real time or as fast as it
// can.
struct Pace {
    bool live = false;
    bool realTime = false;
};

// How the program goes on around its matches.
struct Manner {
    // After a match the player goes on with a game of his own (the window, the page); the
    // driver stops.
    bool playsOn = true;
    // The page: it shows the room's code and links in its bar, and is loaded again to take a
    // seat back; the window shows the code in its notice, and is started again.
    bool page = false;
    // Where the page shows the room, as a notice names it ("above", or under its bar's "more").
    std::string roomIsShown;
    // How long a host waits for his first guest; none: until he leaves.
    std::optional<std::chrono::milliseconds> hostWaits;
};

// What is known of the room played in, for the window's title or the page's bar.
struct RoomShown {
    std::string code;  // "" for no room
    int seat = 0;      // session::kHostSeat, kGuestSeat or kWatching
    int roundTripMs = -1;
    int watchers = 0;
};

// One match as the program shows it, made for its game before the lockstep starts.
class Stage {
public:
    virtual ~Stage() = default;
    // The inputs of the player at this machine, which the lockstep sends to the other.
    virtual platform::InputSource& players() = 0;
    // Sets the lockstep up further before it starts (the driver notes when digests' ticks run).
    virtual void prepare(session::Lockstep::Setup&) {}
    // Runs the game on the lockstep's feed until it ends.
    virtual void run(Game& game, session::Lockstep& feed) = 0;
    // The match is over here; the lockstep has not left yet (the driver's figures).
    virtual void over(const session::Lockstep&, const platform::Link&) {}
    // A line added to why the match stopped when the games differ (where it was recorded).
    virtual std::string recordedWhere() const { return ""; }
};

class Front {
public:
    virtual ~Front() = default;
    virtual Manner manner() const = 0;

    // ---- What the player sees ----
    // A notice over the game until replaced, or for `shownFor`; "" hides it. Lines separated
    // by '\n', large ones after platform::kLargeLine; a line wider than the screen wraps.
    virtual void showNotice(const std::string& text, std::chrono::milliseconds shownFor = {}) = 0;
    // Takes the players' events for up to `ms` while the game is held up: true as soon as the
    // player asked to leave (Escape, the window closed).
    virtual bool waitAside(int ms) = 0;
    // The pace falls back by what a match waited on the other machine.
    virtual void fallBack(std::chrono::microseconds by) = 0;
    // The next game starts afresh: the time of day read again, the pace anew, the inputs not
    // handed over dropped, and drawn whole.
    virtual void startAgain() = 0;
    virtual void showRoom(const RoomShown& room) = 0;
    // A line for the player's terminal or console, whole (the notice may say it shorter).
    virtual void tell(const std::string& line) = 0;
    // A room entered: its code, the seat taken (session::kWatching to watch) and its token,
    // `back` when the seat was taken back. (The driver prints what its reader waits for.)
    virtual void entered(const std::string& code, int seat, const std::string& token, bool back) = 0;
    // A seat taken back caught up on the match, at its tick.
    virtual void rejoined(std::uint32_t tick) = 0;

    // ---- Seats kept, so that the program started again takes its seat back ----
    // The token of the seat this machine held in the room `code`, or "".
    virtual std::string keptSeat(const std::string& code) = 0;
    virtual void keepSeat(const std::string& code, bool host, const std::string& token) = 0;
    virtual void forgetSeat(const std::string& code) = 0;

    // ---- Reaching the other machine ----
    // A connection to the room server, at the address that names the room `code` ("" opens
    // one); nothing when `keepWaiting` gave up first. Throws NetError (its line) when none can
    // be made.
    virtual std::unique_ptr<platform::MessageSocket> connect(const rooms::ServerAddress& server,
                                                             const std::string& code,
                                                             const session::KeepWaiting& keepWaiting) = 0;
    // New connections to the same place, for a link that takes its seat back after a drop.
    virtual std::function<std::unique_ptr<platform::MessageSocket>()> reconnect(const rooms::ServerAddress& server,
                                                                                const std::string& code) = 0;
    // A direct link: waiting on a UDP port, or joining the host there (the page has none).
    virtual std::unique_ptr<platform::Link> hostDirect(int port) = 0;
    virtual std::unique_ptr<platform::Link> joinDirect(const std::string& host, int port) = 0;
    // This machine's addresses, for a host to tell.
    virtual std::string addresses() { return ""; }

    // ---- Time and play ----
    virtual std::uint32_t timeOfDay() = 0;
    virtual Pace pace() const = 0;
    virtual std::unique_ptr<Stage> stage(Game& game, const RoomShown& room) = 0;
    // A game of the player's own after a match, run on what `between` makes of the players'
    // inputs (the host's open door), until the program ends or that stops it.
    using Between = std::function<platform::InputSource&(platform::InputSource& players)>;
    virtual void playAlone(Game& own, const Between& between) = 0;
};

}  // namespace play
