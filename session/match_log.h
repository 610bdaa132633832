#pragma once
// The match so far as a room server kept it: every message of its two players since they were
// paired, in the order the server got them, each with the seat that sent it. A player who takes
// his seat back, and a watcher, rebuild the match from it.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "session/wire.h"

namespace session {

struct SeatMessage {
    int seat = 0;  // 1 the host's, 2 the guest's
    std::vector<std::uint8_t> bytes;
    bool operator==(const SeatMessage&) const = default;
};
using MatchLog = std::vector<SeatMessage>;

// A frame of the log or to a watcher: the seat's byte, then the message; nothing for a frame of
// no seat.
std::optional<SeatMessage> readFrame(std::span<const std::uint8_t> frame);
// The host's welcome, which started the match; nothing when the log holds none.
std::optional<wire::Welcome> welcomeOf(const MatchLog& log);

}  // namespace session
