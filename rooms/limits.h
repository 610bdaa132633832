#pragma once
// The room server's limits, each with its default: the one table the server reads its options
// by and its --help is made from, and the one the players' link paces its messages by. The
// manual page and the documents state the same defaults (a test compares them with --help).
#include <string_view>

namespace rooms {

struct Limit {
    std::string_view option;  // --option=VALUE
    std::string_view value;   // how --help names the value: N, BYTES, MS, SECONDS
    long long byDefault;
    long long least, most;       // what the option takes
    std::string_view what;       // what it bounds, as --help says it before the default
    std::string_view note = {};  // what --help says after the default
};

namespace limits {

inline constexpr long long kDay = 24LL * 3600;
inline constexpr Limit kMaxMessage{"max-message", "BYTES", 1024, 16, 1 << 20, "the largest message a player may send"};
inline constexpr Limit kRate{"rate", "N", 100, 1, 1'000'000, "messages a second a player may send, on average"};
inline constexpr Limit kBurst{"burst", "N", 200, 1, 1'000'000, "messages a player may send at once"};
inline constexpr Limit kGreetingMs{"greeting-ms", "MS", 5000, 1, kDay * 1000, "time a connection has to open or join a room"};
inline constexpr Limit kSilenceMs{"silence-ms", "MS", 30000, 1, kDay * 1000, "time a player may stay silent"};
inline constexpr Limit kBacklog{"backlog", "BYTES", 64 * 1024, 1024, 1 << 26,
                                "bytes that may wait for a slow reader before it is let go"};
inline constexpr Limit kLogBytes{"log-bytes", "BYTES", 1 << 20, 1024, 1LL << 30, "a room's log of its match, at most",
                                 "(past it, no rejoining or watching)"};
inline constexpr Limit kRejoinWait{"rejoin-wait", "SECONDS", 60, 1, kDay,
                                   "time a dropped player's seat is held for him to take it back"};
inline constexpr Limit kWatchers{"watchers", "N", 32, 0, 1'000'000, "watchers a room takes at once"};
inline constexpr Limit kWatcherBacklog{"watcher-backlog", "BYTES", 1 << 20, 1024, 1LL << 30,
                                       "bytes that may wait for a watcher before it is let go", "(or log and backlog)"};
inline constexpr Limit kRoomExpiryMs{"room-expiry-ms", "MS", 600'000, 1, kDay * 1000,
                                     "time a host waits for a guest before the room closes"};
inline constexpr Limit kRoomsPerAddress{"rooms-per-address", "N", 16, 1, 1'000'000, "rooms one address may hold at once"};
inline constexpr Limit kConnectionsPerAddress{"connections-per-address", "N", 32, 1, 1'000'000,
                                              "connections one address may hold at once"};
inline constexpr Limit kTriesPerMinute{"tries-per-minute", "N", 20, 1, 1'000'000,
                                       "wrong room codes one address may try a minute"};
inline constexpr Limit kMaxRooms{"max-rooms", "N", 10'000, 1, 1'000'000, "rooms on the whole server"};
inline constexpr Limit kMaxConnections{"max-connections", "N", 20'000, 1, 1'000'000, "connections on the whole server"};

}  // namespace limits

}  // namespace rooms
