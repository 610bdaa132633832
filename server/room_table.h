#pragma once
// The rooms of one server and who sits where: bookkeeping alone, no sockets. The connections
// tell it what their players ask for, with the time; it answers through its Listener (a notice
// for a player, a connection to end, a room opened or closed). Random bytes come from a source
// it is given, so that tests drive it with a fake clock and chosen bytes.
//
// A room has two seats, the host's and the guest's, each with the token that would take it
// back; a seat's player is a connection, or nobody, or nobody for a while: a player of a match
// whose connection dropped has his seat held for him until the rejoin wait is over. A room ends
// when both seats are empty and neither is held.
//
// From its pairing on, a room keeps its match: each game message of its two players with its
// seat, in the order they came, so that a rejoining player and a watcher can be given the match
// so far. The log is bounded: past the bound it is dropped, and the match can no longer be
// rejoined or watched (its players play on untouched). Watchers follow the match: they get the
// log, then each message as it comes; one that sends a game message is let go.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rooms/limits.h"
#include "rooms/protocol.h"
#include "server/limits.h"

namespace server {

using ConnectionId = std::uint64_t;

struct TableLimits {
    std::size_t rooms = std::size_t(rooms::limits::kMaxRooms.byDefault);  // on the whole server
    std::size_t connections = std::size_t(rooms::limits::kMaxConnections.byDefault);
    std::size_t roomsPerAddress = std::size_t(rooms::limits::kRoomsPerAddress.byDefault);
    std::size_t connectionsPerAddress = std::size_t(rooms::limits::kConnectionsPerAddress.byDefault);
    std::size_t wrongCodesPerMinute = std::size_t(rooms::limits::kTriesPerMinute.byDefault);
    // A host waiting that long for a guest; a dropped player's seat is held so long.
    Clock::duration roomExpiry = std::chrono::milliseconds(rooms::limits::kRoomExpiryMs.byDefault);
    Clock::duration rejoinWait = std::chrono::seconds(rooms::limits::kRejoinWait.byDefault);
    std::size_t logBytes = std::size_t(rooms::limits::kLogBytes.byDefault);  // a room's log, at most
    std::size_t watchers = std::size_t(rooms::limits::kWatchers.byDefault);  // a room's, at most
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
        // A game message (a binary frame), after what was delivered to it.
        virtual void relay(ConnectionId to, std::shared_ptr<const std::string> message) = 0;
        // The connection is about to be given the room's log (`logBytes`, about), and, for a
        // watcher, to follow the match: what waits to be written to it may grow so much.
        virtual void catchingUp(ConnectionId who, std::size_t logBytes, bool watcher) = 0;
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
    // A game message from the connection: into its room's log, to the other player and to the
    // watchers. Before the room was paired it is out of place; from a watcher, refused.
    void play(ConnectionId id, std::shared_ptr<const std::string> message, Time now);
    // The connection went (its player closed it, or a limit dropped it) without a bye: a player of
    // a match has his seat held. Nothing if forgotten.
    void disconnect(ConnectionId id, Time now);
    // A watcher that fell too far behind (its connection said so): refused behind and let go.
    void behind(ConnectionId id, Time now);
    // Ends the rooms whose host waited too long for a guest, gives up the seats held past the
    // rejoin wait, tells the other player of a held seat again each second how long it is held
    // (so that his link hears its server while nothing else comes), and forgets old wrong codes.
    void sweep(Time now);
    // Every connection refused for the server's shutdown.
    void shutdown(Time now);

    // The other player of a connection's room, while both are there: its game messages go there.
    std::optional<ConnectionId> partnerOf(ConnectionId id) const;
    // Whether the connection sits in a room, and whether it was ever paired (before that, a game
    // message is out of place; after, one still in flight when its partner left is dropped).
    // A watcher counts as seated too.
    bool seated(ConnectionId id) const;
    bool watching(ConnectionId id) const;
    // Whether the connection is a player of a match being played: should it drop, its seat is
    // held for it.
    bool playing(ConnectionId id) const;
    bool hasPlayed(ConnectionId id) const;
    std::optional<std::string> roomOf(ConnectionId id) const;
    std::size_t rooms() const { return rooms_.size(); }
    std::size_t connections() const { return players_.size(); }
    // The bytes the room's log holds (0 once outgrown), and its watchers.
    std::size_t logSize(const std::string& code) const;
    std::size_t watcherCount(const std::string& code) const;

private:
    struct Seat {
        std::optional<ConnectionId> player;
        std::string token;
        std::optional<Time> heldUntil;  // while held for a dropped player
        Time awayTold;                  // when the other player was last told how long it is held
        std::string voided;             // the token of the last player whose held seat was given up
        bool taken() const { return player || heldUntil; }
    };
    struct Room {
        std::string opener;  // the address whose room it counts as
        Seat host, guest;
        Time waitingSince;  // since when the guest's seat is empty
        bool inMatch = false;  // paired, and neither player gone for good since
        // Each game message since the pairing: its length times two, plus one for the guest's
        // (7 bits a byte, the last byte below 128: one byte for a message below 64 bytes), then
        // the message.
        std::string log;
        bool outgrown = false;
        std::vector<ConnectionId> watchers;
    };
    struct Player {
        std::string address;
        std::string code;  // empty until seated
        bool host = false;
        bool played = false;  // was paired once
        bool watcher = false;
    };
    // How a player leaves his seat: dropped (held, when in a match), for good (the other player
    // told), or let go (the host asked: nobody told).
    enum class Leaving { Dropped, ForGood, LetGo };
    struct Address {
        std::size_t connections = 0, rooms = 0;
        RecentEvents wrongCodes;
    };

    void open(ConnectionId id, Player& player, Time now);
    // The room a code names, for a connection in none yet (joining, rejoining or watching);
    // nothing, the connection let go, when it is in one, or its address tried too many wrong
    // codes, or no room has this one (a wrong code more).
    Room* roomToEnter(ConnectionId id, const Player& player, const std::string& code, std::string_view verb, Time now);
    void join(ConnectionId id, Player& player, const std::string& code, Time now);
    void letGo(ConnectionId id, const Player& player, Time now);
    void rejoin(ConnectionId id, Player& player, const rooms::Rejoin& rejoin, Time now);
    void watch(ConnectionId id, Player& player, const std::string& code, Time now);
    void bye(ConnectionId id, Time now);
    // The log so far as a catching-up connection reads it, then `live` and how the room stands.
    void sendLog(ConnectionId id, const Room& room, bool watcher, Time now);
    // The room's match is over: a seat still held is given up, the log dropped, the watchers
    // told `ended` and let go.
    void endMatch(Room& room, Time now);
    void endWatchers(Room& room, Time now);
    // A held seat given up: its token void, the other player told `parted`, the match over.
    void giveUp(const std::string& code, Room& room, bool host, Time now);
    void tellPlayers(const Room& room, const rooms::Notice& notice);
    void tellWatchers(const Room& room, const rooms::Notice& notice);
    void pass(ConnectionId id, const rooms::Notice& notice);
    void refuse(ConnectionId id, rooms::Refusal why, const std::string& code, Time now);
    void fault(ConnectionId id, std::string_view reason, Time now);
    // Takes the player out of its seat (its partner told, unless the partner let it go) and
    // forgets it; the room ends if that was its last player.
    void leave(ConnectionId id, Time now, Leaving how = Leaving::ForGood);
    void endRoomIfEmpty(const std::string& code, Time now);
    void closeRoom(std::map<std::string, Room>::iterator room);
    // Forgets the connection (its address counts one less), whatever it was.
    void forget(ConnectionId id, Time now);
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
