#pragma once
// How two machines agree to play: the guest says hello with its program's version and rules,
// and the host welcomes it with the time of day and input delay to start from, or refuses it
// with one line saying why.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/link.h"
#include "session/wire.h"

namespace session {

// What the program is: only the same version and rules play together.
struct Identity {
    std::string version;
    int rules = 0;
};

// Called about every tenth of a second while waiting: false gives up.
using KeepWaiting = std::function<bool()>;

// Waits for a guest of the same identity and welcomes it. A guest of another is refused and
// let go, its line handed to `refused`, and the host waits on. Nothing when `keepWaiting` gave up.
std::optional<wire::Welcome> welcomeGuest(platform::Link& link, const Identity& ours, std::uint32_t timeOfDay,
                                          const KeepWaiting& keepWaiting,
                                          const std::function<void(const std::string&)>& refused);

// Asks the host to play: its welcome, or the line saying why not.
struct Unanswered {};  // the host could not be reached, or `keepWaiting` gave up
std::variant<wire::Welcome, wire::Refuse, Unanswered> joinHost(platform::Link& link, const Identity& ours,
                                                               const KeepWaiting& keepWaiting);

// The refusal a third machine receives while a match is on.
wire::Refuse matchInProgress();

}  // namespace session
