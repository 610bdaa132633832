#pragma once
// One way to wire a network game, for the game and the driver alike: the two machines meet
// (this one waits for a guest on a port, or joins a host), then one lockstep carries the
// match, set up the same way whatever shows it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/network_match.h"
#include "platform/link.h"

// Where to meet: waiting on a port, or joining the host there.
struct Place {
    bool hosting = false;
    std::string host;  // the host's name or IPv4 address, when joining
    int port = 0;
};

// The two machines met: the link between them, the seat here and the host's welcome.
struct Meeting {
    std::unique_ptr<platform::Link> link;
    int seat = session::kHostSeat;
    session::wire::Welcome welcome;
};

// How the side here follows the meeting.
struct MeetingView {
    session::KeepWaiting keepWaiting;                      // false gives up
    std::function<void(const std::string&)> guestRefused;  // a host refused a guest and waits on
};

// Meets the other machine: the meeting, or the line that says why none came about ("" when the
// side here gave up before). A host welcomes with `timeOfDay`.
std::variant<Meeting, std::string> meet(const Place& place, std::uint32_t timeOfDay, const MeetingView& view);
// A host whose guest went takes the next one on the same port: true once welcomed (the meeting
// holds the new welcome), false when the side here gave up first.
bool welcomeNext(Meeting& hosting, std::uint32_t timeOfDay, const MeetingView& view);
