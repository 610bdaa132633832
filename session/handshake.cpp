/*
 * Agrees over a link whether two machines may play. One side waits for a hello and answers it with
 * a welcome or a refusal; the other sends the hello and waits for either answer. Both wait in
 * steps of a tenth of a second and ask `keepWaiting` as they go, so a caller can give up at any
 * stage.
 */
#include "session/handshake.h"

namespace session {

namespace {

constexpr int kStepMs = 100;
// A connected machine that says nothing for this long is not a guest of ours.
constexpr int kHelloWithinSteps = 50;

// The next message of the other machine, skipping what the decoder drops; nothing when it
// went, or waiting gave up.
std::optional<wire::Message> nextMessage(platform::Link& link, const KeepWaiting& keepWaiting, int steps) {
    // Whatever arrives uses up a step, a dropped datagram too, so 50 steps last at most about five
    // seconds.
    for (int i = 0; i < steps && keepWaiting(); ++i) {
        platform::Link::Arrival arrival = link.receive(kStepMs);
        if (arrival.kind == platform::Link::Arrival::Kind::Gone) return std::nullopt;
        if (arrival.kind != platform::Link::Arrival::Kind::Datagram) continue;
        if (auto message = wire::decode(arrival.bytes)) return message;
    }
    return std::nullopt;
}

std::string named(const std::string& version, int rules) {
    return version + " (rules " + std::to_string(rules) + ")";
}

}  // namespace

wire::Refuse matchInProgress() { return {"a match is already in progress"}; }

std::optional<wire::Welcome> welcomeGuest(platform::Link& link, const Identity& ours, std::uint32_t timeOfDay,
                                          const KeepWaiting& keepWaiting,
                                          const std::function<void(const std::string&)>& refused) {
    while (keepWaiting()) {
        if (!link.connected(kStepMs)) continue;
        const std::optional<wire::Message> message = nextMessage(link, keepWaiting, kHelloWithinSteps);
        const auto* hello = message ? std::get_if<wire::Hello>(&*message) : nullptr;
        // Silence, a lost link and a first message other than a hello end alike: the link is let
        // go without a refusal and the host waits on.
        if (!hello) {
            link.letGo();
            continue;
        }
        if (hello->version != ours.version || hello->rules != ours.rules) {
            const std::string why = "versions differ: the host has Blixo-Blaxo! " + named(ours.version, ours.rules) +
                                    ", the guest " + named(hello->version, hello->rules);
            // The refusal goes out before the link is let go, as afterwards nothing could carry
            // it.
            wire::send(link, wire::Refuse{why});
            refused(why);
            link.letGo();
            continue;
        }
        // The host returns the very welcome it sent, so both machines start from the same time and
        // delay.
        wire::Welcome welcome{ours.version, ours.rules, timeOfDay % wire::kSecondsPerDay, wire::kLeastInputDelay};
        wire::send(link, welcome);
        return welcome;
    }
    return std::nullopt;
}

std::variant<wire::Welcome, wire::Refuse, Unanswered> joinHost(platform::Link& link, const Identity& ours,
                                                               const KeepWaiting& keepWaiting) {
    while (!link.connected(kStepMs))
        if (!keepWaiting()) return Unanswered{};
    wire::send(link, wire::Hello{ours.version, ours.rules, ""});
    for (;;) {
        // The guest sets no practical limit of its own: only `keepWaiting` or a lost link ends
        // this wait unanswered.
        const std::optional<wire::Message> message = nextMessage(link, keepWaiting, INT32_MAX);
        if (!message) return Unanswered{};
        if (const auto* refuse = std::get_if<wire::Refuse>(&*message)) return *refuse;
        if (const auto* welcome = std::get_if<wire::Welcome>(&*message)) return *welcome;
    }
}

}  // namespace session
