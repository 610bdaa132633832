#pragma once
// The messages two machines of a network game exchange, one datagram each, and their one
// decoder. Little-endian; the first byte names the message; strings are a length byte and
// that many bytes. Whatever arrives from the other machine passes through decode(), which
// reads within the bytes it is given, allocates no more than the limits below allow and
// accepts only what encode() would have written, so that anything else is dropped with its
// reason.
//
//     Hello    1 'B' 'l' 'x' 'B' protocol:u8 version:str rules:i32 name:str
//     Welcome  2 version:str rules:i32 timeOfDay:u32 inputDelay:u8
//     Refuse   3 reason:str
//     Tick     4 tick:u32 delay:u8 count:u8 { kind:u8 key:u8 [text:str] }*count
//     Digest   5 tick:u32 hash:u64
//     Bye      6
//     Clock    7 tick:u32 timeOfDay:u32
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/link.h"
#include "platform/machine.h"

namespace session::wire {

inline constexpr std::array<std::uint8_t, 4> kMagic{'B', 'l', 'x', 'B'};
inline constexpr std::uint8_t kProtocol = 1;

// What a message may hold.
inline constexpr std::size_t kLongestVersion = 32;
inline constexpr std::size_t kLongestName = 32;
inline constexpr std::size_t kLongestReason = 128;
inline constexpr std::size_t kLongestInputText = 32;  // typed text, or FORM.CONTROL of a click
inline constexpr std::size_t kMostInputsPerTick = 16;
inline constexpr std::uint32_t kSecondsPerDay = 86400;
inline constexpr int kLeastInputDelay = 1, kMostInputDelay = 30;  // in ticks

// Guest to host: who asks to play. The name is empty when the guest has none yet.
struct Hello {
    std::string version;
    int rules = 0;
    std::string name;
    bool operator==(const Hello&) const = default;
};

// Host to guest: the match is on, at the host's time of day and input delay.
struct Welcome {
    std::string version;
    int rules = 0;
    std::uint32_t timeOfDay = 0;  // seconds after midnight
    int inputDelay = kLeastInputDelay;
    bool operator==(const Welcome&) const = default;
};

// Host to guest: why not (versions or rules differ, or a match is already in progress).
struct Refuse {
    std::string reason;
    bool operator==(const Refuse&) const = default;
};

// The sender's own inputs for one tick, and the input delay it plays with from then on.
// Text is typed text (shown characters only); a click names FORM.CONTROL; the other kinds
// carry no text, and only key presses and releases a key.
struct Tick {
    std::uint32_t tick = 0;
    int delay = kLeastInputDelay;
    std::vector<platform::Input> inputs;
    bool operator==(const Tick&) const = default;
};

// The sender's digest of the game's state after a tick.
struct Digest {
    std::uint32_t tick = 0;
    std::uint64_t hash = 0;
    bool operator==(const Digest&) const = default;
};

// The sender leaves the game.
struct Bye {
    bool operator==(const Bye&) const = default;
};

// The host sets the time of day anew from a tick on (its player set the clock).
struct Clock {
    std::uint32_t tick = 0;
    std::uint32_t timeOfDay = 0;  // seconds after midnight
    bool operator==(const Clock&) const = default;
};

using Message = std::variant<Hello, Welcome, Refuse, Tick, Digest, Bye, Clock>;

// Why a datagram was dropped.
enum class DropReason {
    Truncated,      // ends inside a field (or is empty)
    UnknownType,    // the first byte names no message
    BadMagic,       // a Hello not of this game
    BadProtocol,    // a Hello of another protocol
    BadKind,        // an input of no known kind
    OutOfRange,     // a time of day, input delay or key beyond its bounds
    TooLong,        // a string beyond its limit
    TooMany,        // more inputs than a tick may hold
    BadText,        // not UTF-8, a control character, or a click not naming FORM.CONTROL
    TrailingBytes,  // bytes after the message
};
inline constexpr std::size_t kDropReasons = std::size_t(DropReason::TrailingBytes) + 1;
const char* describe(DropReason why);

// Dropped datagrams, counted by reason.
struct Drops {
    std::array<std::uint64_t, kDropReasons> byReason{};
    void count(DropReason why) { ++byReason[std::size_t(why)]; }
    std::uint64_t operator[](DropReason why) const { return byReason[std::size_t(why)]; }
    std::uint64_t total() const;
};

// The bytes of a message; throws std::invalid_argument for one that decode() would drop (a
// fault of the sender's own).
std::vector<std::uint8_t> encode(const Message& message);
// The message the bytes hold, or nothing with the reason in `why` (when given).
std::optional<Message> decode(std::span<const std::uint8_t> bytes, DropReason* why = nullptr);
// Sends a message to the other machine as one datagram.
void send(platform::Link& link, const Message& message);

}  // namespace session::wire
