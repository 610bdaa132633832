#pragma once
// The rooms of one server and who sits where: bookkeeping alone, no sockets. The connections
// tell it what their players ask for, with the time; it answers through its Listener (a notice
// for a player, a connection to end, a room opened or closed). Random bytes come from a source
// it is given, so that tests drive it with a fake clock and chosen bytes.
//
// A room has two seats, the host's and the guest's, each with the token that would take it
// back; a seat's player is a connection, or nobody. A room ends when both seats are empty.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "rooms/protocol.h"
#include "server/limits.h"

namespace server {

using ConnectionId = std::uint64_t;

struct TableLimits {
    std::size_t rooms = 10000;  // on the whole server
    std::size_t connections = 20000;
    std::size_t roomsPerAddress = 16;
    std::size_t connectionsPerAddress = 32;
    std::size_t wrongCodesPerMinute = 20;
    Clock::duration roomExpiry = std::chrono::minutes(10);  // a host waiting that long for a guest
};

// How the table ends a connection: after a refusal the player was told why; after a fault
// (a request out of place) the close frame says what was wrong.
enum class Ending { Refused, Fault };

class RoomTable {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void deliver(ConnectionId to, const rooms::Notice& notice) = 0;
        // Ends the connection after what was delivered to it; the table has forgotten it already.
        virtual void end(ConnectionId who, Ending how, std::string_view reason) = 0;
        virtual void roomOpened(const std::string& code) = 0;
        virtual void roomClosed(const std::string& code) = 0;
    };
    using RandomBytes = std::function<void(std::span<std::uint8_t>)>;

    RoomTable(TableLimits limits, std::optional<char> shard, RandomBytes random, Listener& listener);

    // A new player's connection from `address`: false, refused busy and forgotten, when the
    // server or that address has as many as it takes.
    bool connect(ConnectionId id, const std::string& address, Time now);
    void request(ConnectionId id, const rooms::Request& request, Time now);
    // The connection went (its player closed it, or a limit dropped it); nothing if forgotten.
    void disconnect(ConnectionId id, Time now);
    // Ends the rooms whose host waited too long for a guest, and forgets old wrong codes.
    void sweep(Time now);
    // Every connection refused for the server's shutdown.
    void shutdown(Time now);

    // The other player of a connection's room, while both are there: its game messages go there.
    std::optional<ConnectionId> partnerOf(ConnectionId id) const;
    // Whether the connection sits in a room, and whether it was ever paired (before that, a game
    // message is out of place; after, one still in flight when its partner left is dropped).
    bool seated(ConnectionId id) const;
    bool hasPlayed(ConnectionId id) const;
    std::optional<std::string> roomOf(ConnectionId id) const;
    std::size_t rooms() const { return rooms_.size(); }
    std::size_t connections() const { return players_.size(); }

private:
    struct Seat {
        std::optional<ConnectionId> player;
        std::string token;
    };
    struct Room {
        std::string opener;  // the address whose room it counts as
        Seat host, guest;
        Time waitingSince;  // since when the guest's seat is empty
    };
    struct Player {
        std::string address;
        std::string code;  // empty until seated
        bool host = false;
        bool played = false;  // was paired once
    };
    struct Address {
        std::size_t connections = 0, rooms = 0;
        RecentEvents wrongCodes;
    };

    void open(ConnectionId id, Player& player, Time now);
    void join(ConnectionId id, Player& player, const std::string& code, Time now);
    void letGo(ConnectionId id, const Player& player, Time now);
    void pass(ConnectionId id, const rooms::Notice& notice);
    void refuse(ConnectionId id, rooms::Refusal why, const std::string& code, Time now);
    void fault(ConnectionId id, std::string_view reason, Time now);
    // Takes the player out of its seat (its partner told, unless the partner let it go) and
    // forgets it; the room ends if that was its last player.
    void leave(ConnectionId id, Time now, bool tellPartner = true);
    void endRoomIfEmpty(const std::string& code);
    std::string newToken();
    Address& addressOf(const std::string& address);
    void forgetAddressIfIdle(const std::string& address, Time now);

    TableLimits limits_;
    std::optional<char> shard_;
    RandomBytes random_;
    Listener& listener_;
    std::map<std::string, Room> rooms_;
    std::unordered_map<ConnectionId, Player> players_;
    std::unordered_map<std::string, Address> addresses_;
};

}  // namespace server
