#pragma once
// How a person plays a network game, for the window, the page and the driver alike: the two
// machines meet (waiting for a guest on a port or joining a host there; online, opening a room,
// joining it by its code, taking a seat back or watching), one lockstep carries each match, and
// a host whose guest went waits for the next behind his open door. What shows it is a Front.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/link.h"
#include "play/front.h"
#include "rooms/protocol.h"
#include "rules/seat_rules.h"
#include "session/lockstep.h"
#include "session/match_log.h"

namespace play {

// The waits of a meeting, the same in every program.
// A guest tries this long to reach the host, and for his answer; a host gives a new guest who
// knocked this long to say hello.
inline constexpr std::chrono::seconds kGuestTries{10};
inline constexpr std::chrono::seconds kGuestSaysHelloWithin{6};

// Where to meet: waiting on a port, or joining the host there; or online, in a room of a room
// server, opening one (and hosting) or joining the room of that code.
struct Place {
    bool hosting = false;
    std::string host;  // the host's name or address, when joining
    int port = 0;
    bool online = false;
    std::string server;     // the room server's address, as the player named it
    std::string room;       // the room to join or watch, as the server writes its code ("" opens one)
    std::string token;      // takes back the room's seat it was given ("" looks for one kept)
    bool watching = false;  // watches the room's match
};

// The room server at `url`, or the line that says what is wrong with it.
std::variant<rooms::ServerAddress, std::string> serverAt(const std::string& url);

// Only the same version and rules play together.
session::Identity ourIdentity();

// The lockstep's setup for the seat here, as the host welcomed it: what each seat's inputs
// become, and the digest.
session::Lockstep::Setup lockstepSetup(Game& game, rules::SeatRules& seats, int seat,
                                       const session::wire::Welcome& welcome, Pace pace);

// What the player sees while the match waits on the other machine for `waited`: that this side
// or the other is reconnecting to the room server, or after a moment that it waits; "" for
// neither yet.
std::string waitingLine(const platform::Link& link, std::chrono::milliseconds waited);

// How the network game ended for this machine.
struct Outcome {
    // The last match's end (Playing when none was played), and the line for the player ("" for
    // none: he left, or nothing went wrong).
    session::Lockstep::End end = session::Lockstep::End::Playing;
    std::string why;
    int seat = session::kHostSeat;
    bool met = false;  // the two machines met (else `why` says why not, "" when he left first)
};

// Meets the other machine and plays the matches there until the player leaves, the program
// ends, or (a guest's, a watcher's, or the driver's) the match is over.
Outcome playNetworkGame(Front& front, const Place& place);

}  // namespace play
