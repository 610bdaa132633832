/*
 * Splits a room's frame into its seat byte and message, and finds the first welcome the host sent
 * in a log of such messages.
 */
#include "session/match_log.h"

#include "rooms/protocol.h"

namespace session {

std::optional<SeatMessage> readFrame(std::span<const std::uint8_t> frame) {
    if (frame.empty() || (frame[0] != rooms::kHostSeatByte && frame[0] != rooms::kGuestSeatByte)) return std::nullopt;
    return SeatMessage{frame[0], {frame.begin() + 1, frame.end()}};
}

std::optional<wire::Welcome> welcomeOf(const MatchLog& log) {
    for (const SeatMessage& logged : log) {
        if (logged.seat != rooms::kHostSeatByte) continue;
        const std::optional<wire::Message> message = wire::decode(logged.bytes);
        // A host's message that does not decode is passed over like one of another kind.
        if (const auto* welcome = message ? std::get_if<wire::Welcome>(&*message) : nullptr) return *welcome;
    }
    return std::nullopt;
}

}  // namespace session
