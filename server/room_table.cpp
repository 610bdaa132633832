#include "server/room_table.h"

#include <array>
#include <vector>

namespace server {

using rooms::Refusal;

RoomTable::RoomTable(TableLimits limits, std::optional<char> shard, RandomBytes random, Listener& listener)
    : limits_(limits), shard_(shard), random_(std::move(random)), listener_(listener) {}

RoomTable::Address& RoomTable::addressOf(const std::string& address) {
    auto found = addresses_.find(address);
    if (found == addresses_.end())
        found = addresses_
                    .emplace(address, Address{0, 0, RecentEvents(limits_.wrongCodesPerMinute, std::chrono::minutes(1))})
                    .first;
    return found->second;
}

void RoomTable::forgetAddressIfIdle(const std::string& address, Time now) {
    const auto found = addresses_.find(address);
    if (found == addresses_.end()) return;
    Address& a = found->second;
    if (a.connections == 0 && a.rooms == 0 && a.wrongCodes.empty(now)) addresses_.erase(found);
}

bool RoomTable::connect(ConnectionId id, const std::string& address, Time now) {
    const auto known = addresses_.find(address);
    const std::size_t fromThere = known == addresses_.end() ? 0 : known->second.connections;
    if (players_.size() >= limits_.connections || fromThere >= limits_.connectionsPerAddress) {
        refuse(id, Refusal::Busy, "", now);
        return false;
    }
    ++addressOf(address).connections;
    players_.emplace(id, Player{address, "", false, false});
    return true;
}

void RoomTable::request(ConnectionId id, const rooms::Request& request, Time now) {
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    Player& player = found->second;
    struct {
        RoomTable& table;
        ConnectionId id;
        Player& player;
        Time now;
        void operator()(const rooms::Open&) const { table.open(id, player, now); }
        void operator()(const rooms::Join& join) const { table.join(id, player, join.code, now); }
        void operator()(const rooms::LetGo&) const { table.letGo(id, player, now); }
        void operator()(const rooms::Ping& ping) const { table.pass(id, ping); }
        void operator()(const rooms::Pong& pong) const { table.pass(id, pong); }
        // The room's log, rejoining and watching come next; until then they are out of place.
        void operator()(const rooms::Bye&) const {}
        void operator()(const rooms::Rejoin&) const { table.fault(id, "rejoin: not served here", now); }
        void operator()(const rooms::Watch&) const { table.fault(id, "watch: not served here", now); }
    } handle{*this, id, player, now};
    std::visit(handle, request);
}

std::string RoomTable::newToken() {
    std::array<std::uint8_t, rooms::kTokenBytes> bytes{};
    random_(bytes);
    return rooms::makeToken(bytes);
}

void RoomTable::open(ConnectionId id, Player& player, Time now) {
    if (!player.code.empty()) return fault(id, "open: already in a room", now);
    Address& a = addressOf(player.address);
    if (rooms_.size() >= limits_.rooms || a.rooms >= limits_.roomsPerAddress) return refuse(id, Refusal::Busy, "", now);
    // 30 random bits: a code already taken is drawn again (a handful of times at most, even with
    // the table full).
    std::string code;
    for (int attempt = 0; attempt < 16 && (code.empty() || rooms_.count(code)); ++attempt) {
        std::array<std::uint8_t, rooms::kCodeRandomChars> bytes{};
        random_(bytes);
        code = rooms::makeCode(shard_, bytes);
    }
    if (rooms_.count(code)) return refuse(id, Refusal::Busy, "", now);
    Room room{player.address, Seat{id, newToken()}, Seat{}, now};
    const std::string token = room.host.token;
    rooms_.emplace(code, std::move(room));
    ++a.rooms;
    player.code = code;
    player.host = true;
    listener_.roomOpened(code);
    listener_.deliver(id, rooms::Opened{code, token});
}

void RoomTable::join(ConnectionId id, Player& player, const std::string& code, Time now) {
    if (!player.code.empty()) return fault(id, "join: already in a room", now);
    Address& a = addressOf(player.address);
    // Past the limit even a right code is refused, or trying codes would find rooms.
    if (a.wrongCodes.full(now)) return refuse(id, Refusal::Tries, "", now);
    const auto found = rooms_.find(code);
    if (found == rooms_.end()) {
        a.wrongCodes.add(now);
        return refuse(id, Refusal::Unknown, code, now);
    }
    Room& room = found->second;
    if (room.guest.player || !room.host.player) return refuse(id, Refusal::Full, code, now);
    room.guest = Seat{id, newToken()};
    player.code = code;
    player.host = false;
    player.played = true;
    players_.at(*room.host.player).played = true;
    listener_.deliver(id, rooms::Seated{room.guest.token});
    listener_.deliver(*room.host.player, rooms::Paired{});
    listener_.deliver(id, rooms::Paired{});
}

void RoomTable::letGo(ConnectionId id, const Player& player, Time now) {
    if (player.code.empty() || !player.host) return fault(id, "letgo: only a room's host lets its guest go", now);
    Room& room = rooms_.at(player.code);
    if (!room.guest.player) return;  // gone already: the seat is open
    const ConnectionId guest = *room.guest.player;
    leave(guest, now, false);
    listener_.deliver(guest, rooms::Parted{});
    listener_.end(guest, Ending::Refused, "let go by the host");
}

void RoomTable::pass(ConnectionId id, const rooms::Notice& notice) {
    if (const auto partner = partnerOf(id)) listener_.deliver(*partner, notice);
}

void RoomTable::refuse(ConnectionId id, Refusal why, const std::string& code, Time now) {
    leave(id, now);
    listener_.deliver(id, rooms::Refused{why, code});
    listener_.end(id, Ending::Refused, "refused");
}

void RoomTable::fault(ConnectionId id, std::string_view reason, Time now) {
    leave(id, now);
    listener_.end(id, Ending::Fault, reason);
}

void RoomTable::disconnect(ConnectionId id, Time now) { leave(id, now); }

void RoomTable::leave(ConnectionId id, Time now, bool tellPartner) {
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    const Player player = found->second;
    players_.erase(found);
    --addressOf(player.address).connections;
    if (!player.code.empty()) {
        Room& room = rooms_.at(player.code);
        Seat& mine = player.host ? room.host : room.guest;
        const Seat& other = player.host ? room.guest : room.host;
        mine.player.reset();
        if (!player.host) room.waitingSince = now;
        if (other.player && tellPartner) listener_.deliver(*other.player, rooms::Parted{});
        endRoomIfEmpty(player.code);
    }
    forgetAddressIfIdle(player.address, now);
}

void RoomTable::endRoomIfEmpty(const std::string& code) {
    const auto found = rooms_.find(code);
    if (found == rooms_.end() || found->second.host.player || found->second.guest.player) return;
    const auto a = addresses_.find(found->second.opener);
    if (a != addresses_.end()) --a->second.rooms;
    rooms_.erase(found);
    listener_.roomClosed(code);
}

void RoomTable::sweep(Time now) {
    std::vector<std::pair<std::string, ConnectionId>> expired;
    for (const auto& [code, room] : rooms_)
        if (room.host.player && !room.guest.player && now - room.waitingSince >= limits_.roomExpiry)
            expired.emplace_back(code, *room.host.player);
    for (const auto& [code, host] : expired) {
        refuse(host, Refusal::Expired, code, now);
    }
    for (auto a = addresses_.begin(); a != addresses_.end();) {
        if (a->second.connections == 0 && a->second.rooms == 0 && a->second.wrongCodes.empty(now))
            a = addresses_.erase(a);
        else
            ++a;
    }
}

void RoomTable::shutdown(Time now) {
    std::vector<ConnectionId> everyone;
    for (const auto& entry : players_) everyone.push_back(entry.first);
    // Everyone hears why, and nobody that the other left.
    for (ConnectionId id : everyone) {
        leave(id, now, false);
        refuse(id, Refusal::Shutdown, "", now);
    }
}

std::optional<ConnectionId> RoomTable::partnerOf(ConnectionId id) const {
    const auto found = players_.find(id);
    if (found == players_.end() || found->second.code.empty()) return std::nullopt;
    const Room& room = rooms_.at(found->second.code);
    return found->second.host ? room.guest.player : room.host.player;
}

bool RoomTable::seated(ConnectionId id) const {
    const auto found = players_.find(id);
    return found != players_.end() && !found->second.code.empty();
}

bool RoomTable::hasPlayed(ConnectionId id) const {
    const auto found = players_.find(id);
    return found != players_.end() && found->second.played;
}

std::optional<std::string> RoomTable::roomOf(ConnectionId id) const {
    const auto found = players_.find(id);
    if (found == players_.end() || found->second.code.empty()) return std::nullopt;
    return found->second.code;
}

}  // namespace server
