#pragma once
// One match on two machines, set up the same way whatever shows it and however the two met:
// the desktop's window, the driver's script, the page.
#include <chrono>
#include <functional>
#include <string>

#include "app/network_seats.h"
#include "platform/link.h"
#include "session/handshake.h"
#include "session/lockstep.h"

// Only the same version and rules play together.
session::Identity ourIdentity();

// How the match keeps time: a live side (the window) grants a tick at a time and falls back
// by what it waited; a script asks for as much as it likes, in real time or as fast as it can.
struct Pace {
    bool live = false;
    bool realTime = false;
    std::function<void(std::chrono::microseconds)> fallBack;
};

// The lockstep's setup for the seat here, as the host welcomed it: what each seat's inputs
// become, and the digest.
session::Lockstep::Setup lockstepSetup(Game& game, SeatRules& rules, int seat, const session::wire::Welcome& welcome,
                                       Pace pace);

// What the player sees while the match waits on the other machine for `waited`: that this side
// or the other is reconnecting to the room server, or after a moment that it waits; "" for
// neither yet.
std::string waitingLine(const platform::Link& link, std::chrono::milliseconds waited);
