#pragma once
// One way to wire a network game, for the game and the driver alike: the two machines meet
// (this one waits for a guest on a port, or joins a host, or the two meet in a room of a room
// server), then one lockstep carries the match, set up the same way whatever shows it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/network_match.h"
#include "platform/link.h"
#include "rooms/protocol.h"
#include "session/match_log.h"

// Where to meet: waiting on a port, or joining the host there; or online, in a room of a room
// server, opening one (and hosting) or joining the room of that code.
struct Place {
    bool hosting = false;
    std::string host;  // the host's name or IPv4 address, when joining
    int port = 0;
    bool online = false;
    std::string server;  // the room server as the player named it ("" for the build's own)
    std::string room;    // the room to join, as the server writes its code ("" opens one)
    std::string token;   // takes back the room's seat that was given it
    bool watching = false;  // watches the room's match
};

// The room server named, or else the build's own (BLIXO_DEFAULT_SERVER): its address, or the
// line that says how to name one.
std::variant<rooms::ServerAddress, std::string> roomServer(const std::string& named);

// The two machines met: the link between them, the seat here and the host's welcome; online,
// the room they met in.
struct Meeting {
    std::unique_ptr<platform::Link> link;
    int seat = session::kHostSeat;
    session::wire::Welcome welcome;
    std::string room;  // its code, or "" for a direct link
    session::MatchLog history;  // the match so far, for a seat taken back or a watcher
};

// How the side here follows the meeting.
struct MeetingView {
    session::KeepWaiting keepWaiting;                      // false gives up
    std::function<void(const std::string&)> guestRefused;  // a host refused a guest and waits on
    // Online, once the room is open (its code to tell the other player) or its seat taken: the
    // room's code and the seat's token.
    std::function<void(const std::string& code, const std::string& token)> entered;
    // Online, a seat asked back that the server refused: why.
    std::function<void(rooms::Refusal)> refusedBack = {};
};

// Meets the other machine: the meeting, or the line that says why none came about ("" when the
// side here gave up before). A host welcomes with `timeOfDay`.
std::variant<Meeting, std::string> meet(const Place& place, std::uint32_t timeOfDay, const MeetingView& view);
// A host whose guest went takes the next one on the same port: true once welcomed (the meeting
// holds the new welcome), false when the side here gave up first.
bool welcomeNext(Meeting& hosting, std::uint32_t timeOfDay, const MeetingView& view);
