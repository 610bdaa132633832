#pragma once
// The words the room server and its players speak, shared by the server, the desktop game, the
// page and the driver. A player's program reaches the server by a WebSocket; each control
// message is one text frame of words separated by single spaces, and each message of the game
// itself is one binary frame, which the server passes to the other player of the room whole
// and in order without reading it.
//
//   player to server                       server to player
//   open           opens a room             room CODE TOKEN   the room is open, its host seated
//   join CODE      takes the guest's seat   seat TOKEN        the guest is seated
//   letgo          (host) lets the guest    paired            both seats are taken: play
//                  go; the seat opens again parted            the other player left
//   ping N, pong N passed to the other      refused WHY [CODE] no room, no seat: then closed
//                  player, who answers a    ping N, pong N    the other player's
//                  ping with its pong
//   bye            the player leaves for good (before closing): his seat is not held
//   rejoin CODE TOKEN  takes back the seat  rejoined SEAT     the seat (1 host, 2 guest) is
//                  that TOKEN was given                       back; the match's log follows
//   watch CODE     watches the room's match watching CODE     the room's log follows
//                                           live              the log is over: what follows
//                                                             is played now
//                                           away SECONDS      the other player's connection
//                                                             dropped; his seat is held so long
//                                           back              the other player took it back
//                                           watchers N        so many watch the match
//                                           ended             (to a watcher) the match is over
//
// The room keeps its match: every game message of its two players since they were paired, in
// the order the server got them, up to a bound. A rejoining player and a watcher get that log
// as binary frames, each the seat that sent it (one byte, 1 or 2) and the message; then `live`.
// From then on a watcher gets each player's messages so, as they come, and a player who
// rejoined gets the other player's as any player does (without the seat). A connection that
// ends without `bye` is taken as dropped: the seat is held for a while (`away`), and only the
// holder of its token may take it back. A room whose log outgrew its bound can no longer be
// rejoined or watched.
//
// A room's code is short and read aloud: six characters of Crockford's base 32 (no I, L, O
// or U; typed, O reads as 0 and I and L as 1, and case does not matter), 30 bits from the
// system's secure random source, after the server's shard letter when it has one. A seat's
// token (128 bits, in hex) is what a player would show to take his seat back.
//
// Whatever a player sends passes readRequest(), which reads within the text it is given and
// takes only what writeRequest() would have written.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace rooms {

inline constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kCodeRandomChars = 6;      // 5 bits each
inline constexpr std::size_t kTokenBytes = 16;          // 128 bits
inline constexpr std::size_t kLongestControl = 128;     // bytes of a text frame either way
inline constexpr std::string_view kDefaultPath = "/rooms";

// Whether `letter` may begin a server's codes: a letter of the alphabet (upper case).
bool isShardLetter(char letter);
// A new code from kCodeRandomChars random bytes (5 bits of each taken), after the shard letter.
std::string makeCode(std::optional<char> shard, std::span<const std::uint8_t, kCodeRandomChars> random);
// The code a player typed, as the server wrote it: case, spaces and dashes aside, O as 0, I and
// L as 1; nothing when it cannot be a code (six characters, or seven after a shard letter).
std::optional<std::string> readCode(std::string_view typed);
// A seat's token from kTokenBytes random bytes: lower-case hex.
std::string makeToken(std::span<const std::uint8_t, kTokenBytes> random);
bool isToken(std::string_view text);

// ---- What a player sends ------------------------------------------------------------------------

struct Open {
    bool operator==(const Open&) const = default;
};
struct Join {
    std::string code;
    bool operator==(const Join&) const = default;
};
struct LetGo {
    bool operator==(const LetGo&) const = default;
};
// A round trip measured between the two players, through the server: a ping is answered with
// a pong of the same number.
struct Ping {
    std::uint32_t number = 0;
    bool operator==(const Ping&) const = default;
};
struct Pong {
    std::uint32_t number = 0;
    bool operator==(const Pong&) const = default;
};
struct Bye {
    bool operator==(const Bye&) const = default;
};
struct Rejoin {
    std::string code, token;
    bool operator==(const Rejoin&) const = default;
};
struct Watch {
    std::string code;
    bool operator==(const Watch&) const = default;
};
using Request = std::variant<Open, Join, LetGo, Ping, Pong, Bye, Rejoin, Watch>;

std::string writeRequest(const Request& request);
// The request the text holds, or nothing (an unknown word, a bad code, a word too many).
std::optional<Request> readRequest(std::string_view text);

// ---- What the server sends ----------------------------------------------------------------------

struct Opened {
    std::string code, token;
    bool operator==(const Opened&) const = default;
};
struct Seated {
    std::string token;
    bool operator==(const Seated&) const = default;
};
struct Paired {
    bool operator==(const Paired&) const = default;
};
struct Parted {
    bool operator==(const Parted&) const = default;
};
struct Rejoined {
    int seat = 1;  // 1 the host's, 2 the guest's
    bool operator==(const Rejoined&) const = default;
};
struct Watching {
    std::string code;
    bool operator==(const Watching&) const = default;
};
struct Live {
    bool operator==(const Live&) const = default;
};
struct Away {
    std::uint32_t seconds = 0;
    bool operator==(const Away&) const = default;
};
struct Back {
    bool operator==(const Back&) const = default;
};
struct Watchers {
    std::uint32_t count = 0;
    bool operator==(const Watchers&) const = default;
};
struct Ended {
    bool operator==(const Ended&) const = default;
};
enum class Refusal {
    Full,      // both seats are taken
    Unknown,   // no room has the code (or it expired)
    Tries,     // too many wrong codes from this address
    Busy,      // the server, or this address, has as many rooms or connections as it takes
    Shutdown,  // the server is shutting down
    Expired,   // (to a host) no one joined the room in time
    Late,      // the seat was held for its player, but he did not come back in time
    Long,      // the room's match outgrew the log the server keeps: it can no longer be
               // rejoined or watched
    Crowded,   // the room has as many watchers as it takes
    Behind,    // (to a watcher) it fell too far behind the match and was let go
    Watcher,   // (to a watcher) it sent a game message: a watcher does not play
};
struct Refused {
    Refusal why = Refusal::Unknown;
    std::string code;  // for Full, Unknown, Expired, Late, Long and Crowded
    bool operator==(const Refused&) const = default;
};
using Notice = std::variant<Opened, Seated, Paired, Parted, Refused, Ping, Pong, Rejoined, Watching, Live, Away, Back,
                            Watchers, Ended>;

// The seat byte before a game message in a log or to a watcher.
inline constexpr std::uint8_t kHostSeatByte = 1, kGuestSeatByte = 2;

std::string writeNotice(const Notice& notice);
std::optional<Notice> readNotice(std::string_view text);

// The one line a player reads for a refusal by the server named `server` (its address as the
// player gave it).
std::string describe(const Refused& refused, const std::string& server);

// ---- Where the server is ------------------------------------------------------------------------

// A room server's address: ws://HOST[:PORT][/PATH] or wss://...; the path is /rooms unless
// one is given.
struct ServerAddress {
    bool secure = false;
    std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
    int port = 0;
    std::string path{kDefaultPath};
    // As a player would write it: ws://host:port/path.
    std::string url() const;
    // The path and query a connection asks for: joining names the room (?room=CODE), so that a
    // proxy in front of several servers can send it to the server that holds the room.
    std::string target(const std::string& code = "") const;
};
// The address, or nothing with what is wrong with it in `why`.
std::optional<ServerAddress> readServerAddress(std::string_view url, std::string* why = nullptr);

}  // namespace rooms
