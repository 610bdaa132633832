/*
 * Decides who sits in which room and who watches it, keeps the log of each match, and answers
 * through the listener. A connection's entry holds the code of its room, and the room's seats and
 * watcher list hold connection ids; the two sides must change together, since a code found in an
 * entry is looked up with at(), which throws if the room is gone. Refusals, faults, byes and lost
 * connections all go through leave, which settles the seat, the match and the room. Nothing runs
 * by itself: expiry and the end of held seats happen only when sweep is called.
 */
#include "server/room_table.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace server {

using rooms::Refusal;

namespace {

// Whether a token given is the seat's, in a time that does not tell how much of it matched.
bool sameToken(std::string_view given, std::string_view seat) {
    // An empty seat token matches nothing, so a seat whose token was cleared cannot be taken with
    // an empty one.
    if (given.size() != seat.size() || seat.empty()) return false;
    unsigned char differ = 0;
    // Gathers the differences of all bytes without stopping at the first, so the time taken
    // depends on the length alone.
    for (std::size_t i = 0; i < seat.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ seat[i]);
    return differ == 0;
}

// The length appendNumber will write for the same number, 7 bits to a byte: 127 takes one byte,
// 128 takes two. The two must agree, or the limit on the log would be checked against a wrong
// size.
std::size_t numberBytes(std::size_t n) {
    std::size_t bytes = 1;
    for (; n >= 128; n >>= 7) ++bytes;
    return bytes;
}

void appendNumber(std::string& log, std::size_t n) {
    // Lowest 7 bits first, with the high bit set on every byte but the last: 300 becomes 172 (128
    // + 44) and then 2.
    for (; n >= 128; n >>= 7) log += char(0x80 | (n & 127));
    log += char(n);
}

// Whole seconds left until `until`, rounded up.
std::uint32_t secondsLeft(Time until, Time now) {
    // With 2.1 seconds left this gives 3, so 0 is told only when the time is up; a moment already
    // past would be negative and is raised to 0.
    const auto left = std::chrono::ceil<std::chrono::seconds>(until - now).count();
    return std::uint32_t(std::max<long long>(left, 0));
}

// The other player of a held seat is told again this often how long it is held.
constexpr auto kAwayRetold = std::chrono::seconds(1);

}  // namespace

RoomTable::RoomTable(TableLimits limits, std::optional<char> shard, RandomBytes random, Listener& listener)
    : limits_(limits), shard_(shard), random_(std::move(random)), listener_(listener) {}

// Makes the record on first use, so a caller that only wants to look should use find instead.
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
    // Recent wrong codes keep the record alive after the last connection closes; otherwise
    // reconnecting would wipe the count of tries.
    if (a.connections == 0 && a.rooms == 0 && a.wrongCodes.empty(now)) addresses_.erase(found);
}

bool RoomTable::connect(ConnectionId id, const std::string& address, Time now) {
    // Looked up without addressOf, so that a refused connection leaves no new record behind.
    const auto known = addresses_.find(address);
    const std::size_t fromThere = known == addresses_.end() ? 0 : known->second.connections;
    if (players_.size() >= limits_.connections || fromThere >= limits_.connectionsPerAddress) {
        // The id is not in players_ yet, so the leave inside refuse finds nothing to undo.
        refuse(id, Refusal::Busy, "", now);
        return false;
    }
    // Given back by forget, which must run exactly once for each connection accepted here.
    ++addressOf(address).connections;
    Player player;
    player.address = address;
    players_.emplace(id, std::move(player));
    return true;
}

void RoomTable::request(ConnectionId id, const rooms::Request& request, Time now) {
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    // This reference is dead once refuse, fault or leave has run for the id, because they erase
    // the entry. The handlers below touch the player no more after such a call.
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
        void operator()(const rooms::Bye&) const { table.bye(id, now); }
        void operator()(const rooms::Rejoin& rejoin) const { table.rejoin(id, player, rejoin, now); }
        void operator()(const rooms::Watch& watch) const { table.watch(id, player, watch.code, now); }
    } handle{*this, id, player, now};
    // Picks the handler by the type of the request; a type without an overload above does not
    // compile.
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
    // The address is charged for rooms it opened, whoever sits in them now. Being refused here
    // also ends the connection.
    if (rooms_.size() >= limits_.rooms || a.rooms >= limits_.roomsPerAddress) return refuse(id, Refusal::Busy, "", now);
    // 30 random bits: a code already taken is drawn again (a handful of times at most, even with
    // the table full).
    std::string code;
    for (int attempt = 0; attempt < 16 && (code.empty() || rooms_.count(code)); ++attempt) {
        std::array<std::uint8_t, rooms::kCodeRandomChars> bytes{};
        random_(bytes);
        code = rooms::makeCode(shard_, bytes);
    }
    // Reached with a taken code only when all 16 draws were taken.
    if (rooms_.count(code)) return refuse(id, Refusal::Busy, "", now);
    Room room;
    // Remembered because the host may come back from another address, while closeRoom must give
    // the room back to the address that was charged.
    room.opener = player.address;
    room.host.player = id;
    room.host.token = newToken();
    room.waitingSince = now;
    // Copied first, since the room is moved into the map before the token is delivered.
    const std::string token = room.host.token;
    rooms_.emplace(code, std::move(room));
    ++a.rooms;
    player.code = code;
    player.host = true;
    listener_.roomOpened(code);
    listener_.deliver(id, rooms::Opened{code, token});
}

// The common gate of join, rejoin and watch. A null result means that the connection has already
// been answered and ended, so the caller has only to return.
RoomTable::Room* RoomTable::roomToEnter(ConnectionId id, const Player& player, const std::string& code,
                                        std::string_view verb, Time now) {
    if (!player.code.empty()) {
        fault(id, std::string(verb) + ": already in a room", now);
        return nullptr;
    }
    Address& a = addressOf(player.address);
    // Past the limit even a right code is refused, or trying codes would find rooms.
    if (a.wrongCodes.full(now)) {
        refuse(id, Refusal::Tries, "", now);
        return nullptr;
    }
    const auto found = rooms_.find(code);
    if (found == rooms_.end()) {
        // Counted before the refusal, which forgets the connection and could erase the record that
        // `a` refers to.
        a.wrongCodes.add(now);
        refuse(id, Refusal::Unknown, code, now);
        return nullptr;
    }
    return &found->second;
}

void RoomTable::join(ConnectionId id, Player& player, const std::string& code, Time now) {
    Room* const entered = roomToEnter(id, player, code, "join", now);
    if (!entered) return;
    Room& room = *entered;
    // A host who is away counts as no host: until he is back, a newcomer hears that the room is
    // full.
    if (room.guest.taken() || !room.host.player) return refuse(id, Refusal::Full, code, now);
    room.guest.player = id;
    room.guest.token = newToken();
    // A new pairing, a new match: its log starts here.
    room.inMatch = true;
    room.log.clear();
    room.outgrown = false;
    player.code = code;
    player.host = false;
    // Both players are marked, so that play can tell a message sent just as the other left from
    // one sent before any match.
    player.played = true;
    players_.at(*room.host.player).played = true;
    listener_.deliver(id, rooms::Seated{room.guest.token});
    listener_.deliver(*room.host.player, rooms::Paired{});
    listener_.deliver(id, rooms::Paired{});
    // Watchers may come before the guest does. The host has been told of them already, so only the
    // guest needs the number.
    if (!room.watchers.empty()) listener_.deliver(id, rooms::Watchers{std::uint32_t(room.watchers.size())});
}

void RoomTable::letGo(ConnectionId id, const Player& player, Time now) {
    if (player.code.empty() || !player.host) return fault(id, "letgo: only a room's host lets its guest go", now);
    Room& room = rooms_.at(player.code);
    if (room.guest.heldUntil) {  // a guest who dropped: his seat is given up at once
        room.waitingSince = now;
        // Ending the match moves the held token to `voided`, so this guest hears Late if he tries
        // to come back.
        return endMatch(room, now);
    }
    if (!room.guest.player) return;  // gone already: the seat is open
    const ConnectionId guest = *room.guest.player;
    // LetGo keeps leave from telling the host of a parting he asked for; the guest is told here
    // instead.
    leave(guest, now, Leaving::LetGo);
    listener_.deliver(guest, rooms::Parted{});
    listener_.end(guest, Ending::Refused, "let go by the host");
}

void RoomTable::rejoin(ConnectionId id, Player& player, const rooms::Rejoin& rejoin, Time now) {
    Room* const entered = roomToEnter(id, player, rejoin.code, "rejoin", now);
    if (!entered) return;
    Room& room = *entered;
    // Every token is compared, whichever matches.
    const bool host = sameToken(rejoin.token, room.host.token);
    // An empty guest seat has an empty token, which sameToken never matches.
    const bool guest = sameToken(rejoin.token, room.guest.token);
    const bool hostLate = sameToken(rejoin.token, room.host.voided);
    const bool guestLate = sameToken(rejoin.token, room.guest.voided);
    const bool late = hostLate || guestLate;
    // A voided token was right once, so it is not counted as a wrong code.
    if (late) return refuse(id, Refusal::Late, rejoin.code, now);
    Seat& seat = host ? room.host : room.guest;
    // A wrong token says no more than a full room would.
    if (!(host || guest) || !seat.taken()) {
        // Guesses at a token use up the same allowance as guesses at a code. The count comes
        // before the refusal, which erases the player whose address is read here.
        if (!(host || guest)) addressOf(player.address).wrongCodes.add(now);
        return refuse(id, Refusal::Full, rejoin.code, now);
    }
    // The log was dropped when it grew past its limit, so the player could not be brought up to
    // date.
    if (room.outgrown) return refuse(id, Refusal::Long, rejoin.code, now);
    // A held seat always comes from a match, as leave holds none outside one. A seat still
    // connected may belong to a host who never had a guest, so its own mark is taken over instead.
    bool played = true;
    if (seat.player) {
        // Its old connection has not been seen to drop yet: the token holder is the player.
        const ConnectionId old = *seat.player;
        played = players_.at(old).played;
        // Only forget, not leave: the seat changes hands without being held or emptied, and the
        // other player hears of no parting. The mark above had to be read before this erases it.
        forget(old, now);
        listener_.end(old, Ending::Refused, "the seat was taken back by another connection");
    }
    seat.player = id;
    // Cleared before sendLog, which would otherwise tell the player that he himself is away.
    seat.heldUntil.reset();
    player.code = rejoin.code;
    player.host = host;
    player.played = played;
    listener_.deliver(id, rooms::Rejoined{host ? 1 : 2});
    sendLog(id, room, false, now);
    const Seat& other = host ? room.guest : room.host;
    if (other.player) listener_.deliver(*other.player, rooms::Back{});
    tellWatchers(room, rooms::Back{});
}

void RoomTable::watch(ConnectionId id, Player& player, const std::string& code, Time now) {
    Room* const entered = roomToEnter(id, player, code, "watch", now);
    if (!entered) return;
    Room& room = *entered;
    // A newcomer could not be shown the match from its start; watchers already in the room go on
    // watching.
    if (room.outgrown) return refuse(id, Refusal::Long, code, now);
    if (room.watchers.size() >= limits_.watchers) return refuse(id, Refusal::Crowded, code, now);
    player.code = code;
    player.watcher = true;
    listener_.deliver(id, rooms::Watching{code});
    if (!room.inMatch && !room.host.player) {
        // The host left for good: no match is played here any more.
        listener_.deliver(id, rooms::Ended{});
        // The watcher is not on the room's list yet, so forget is enough; leave would announce a
        // count that has not changed.
        forget(id, now);
        return listener_.end(id, Ending::Refused, "the match is over");
    }
    // Listed before the players are told, so that the number includes the newcomer.
    room.watchers.push_back(id);
    sendLog(id, room, true, now);
    tellPlayers(room, rooms::Watchers{std::uint32_t(room.watchers.size())});
}

void RoomTable::bye(ConnectionId id, Time now) {
    // Unlike a lost connection, a bye gives the seat up at once, even in the middle of a match.
    leave(id, now, Leaving::ForGood);
    listener_.end(id, Ending::Refused, "bye");
}

void RoomTable::sendLog(ConnectionId id, const Room& room, bool watcher, Time now) {
    // Told before the first frame, so the listener knows how many bytes of log are about to follow
    // and for which kind of reader.
    listener_.catchingUp(id, room.log.size(), watcher);
    const std::string& log = room.log;
    for (std::size_t at = 0; at < log.size();) {
        std::size_t lead = 0;
        // Reads back what appendNumber wrote. It needs whole entries, which play ensures by
        // appending number and message together and by dropping the log only as a whole.
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(log[at++]);
            lead |= std::size_t(byte & 127) << shift;
            if (byte < 128) break;
        }
        // The lowest bit of the number is the seat, 1 for the guest, and the rest is the length:
        // 11 means 5 bytes from the guest.
        const std::size_t size = lead >> 1;
        auto frame = std::make_shared<std::string>();
        frame->reserve(size + 1);
        *frame += char(lead & 1 ? rooms::kGuestSeatByte : rooms::kHostSeatByte);
        frame->append(log, at, size);
        at += size;
        listener_.relay(id, std::move(frame));
    }
    // Marks the end of the replay; then comes the state the log does not hold, namely which seats
    // are held and for how long.
    listener_.deliver(id, rooms::Live{});
    for (const Seat* seat : {&room.host, &room.guest})
        if (seat->heldUntil) listener_.deliver(id, rooms::Away{secondsLeft(*seat->heldUntil, now)});
    if (!watcher && !room.watchers.empty()) listener_.deliver(id, rooms::Watchers{std::uint32_t(room.watchers.size())});
}

void RoomTable::play(ConnectionId id, std::shared_ptr<const std::string> message, Time now) {
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    const Player& player = found->second;
    // A watcher who sends a game message is let go, not merely ignored.
    if (player.watcher) return refuse(id, Refusal::Watcher, "", now);
    if (player.code.empty()) return fault(id, "a game message before the room was paired", now);
    const std::string code = player.code;
    Room& room = rooms_.at(code);
    // The room outlives its match, so a player may still be seated here with nobody to play.
    if (!room.inMatch) {
        // Else the other player has just left: what was in flight goes nowhere.
        if (!player.played) fault(id, "a game message before the room was paired", now);
        return;
    }
    const bool host = player.host;
    if (!room.outgrown) {
        // Length and seat packed into one number: 5 bytes from the guest give 5 * 2 + 1 = 11,
        // which takes one byte, so the entry takes 6 bytes of the log.
        const std::size_t lead = message->size() << 1 | (host ? 0 : 1);
        const std::size_t entry = numberBytes(lead) + message->size();
        if (room.log.size() + entry > limits_.logBytes) {
            room.log = std::string();
            // The match goes on without a log, but from now on nobody can rejoin it or start to
            // watch, and a player who drops loses the seat at once.
            room.outgrown = true;
            // The other player's held seat could never be taken back now.
            if ((host ? room.guest : room.host).heldUntil) return giveUp(code, room, !host, now);
        } else {
            appendNumber(room.log, lead);
            room.log += *message;
        }
    }
    if (!room.watchers.empty()) {
        auto framed = std::make_shared<std::string>();
        framed->reserve(message->size() + 1);
        *framed += char(host ? rooms::kHostSeatByte : rooms::kGuestSeatByte);
        *framed += *message;
        // One framed copy is shared by all watchers, however many there are.
        const std::shared_ptr<const std::string> shared = std::move(framed);
        for (ConnectionId watcher : room.watchers) listener_.relay(watcher, shared);
    }
    // The partner gets the message without the seat byte. If he is away it is not relayed at all,
    // and he finds it in the log when he rejoins.
    if (const auto partner = host ? room.guest.player : room.host.player) listener_.relay(*partner, std::move(message));
}

void RoomTable::behind(ConnectionId id, Time now) {
    // The report is posted and can arrive after the watcher has left, in which case nothing
    // happens.
    if (watching(id)) refuse(id, Refusal::Behind, "", now);
}

void RoomTable::pass(ConnectionId id, const rooms::Notice& notice) {
    // With no partner connected the notice is dropped without a word to the sender.
    if (const auto partner = partnerOf(id)) listener_.deliver(*partner, notice);
}

void RoomTable::refuse(ConnectionId id, Refusal why, const std::string& code, Time now) {
    // Leaves first, so the table has settled the seat and forgotten the connection by the time the
    // refusal goes out.
    leave(id, now);
    listener_.deliver(id, rooms::Refused{why, code});
    listener_.end(id, Ending::Refused, "refused");
}

void RoomTable::fault(ConnectionId id, std::string_view reason, Time now) {
    // Let go for a request out of place: its seat is not held for it.
    leave(id, now, Leaving::ForGood);
    listener_.end(id, Ending::Fault, reason);
}

// The only way of leaving that can keep a seat held.
void RoomTable::disconnect(ConnectionId id, Time now) { leave(id, now, Leaving::Dropped); }

// Removes the connection from the books of players and addresses but not from its room: the caller
// must see to the seat or the watcher list.
void RoomTable::forget(ConnectionId id, Time now) {
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    // Copied, because the entry is erased before the address is used.
    const std::string address = found->second.address;
    players_.erase(found);
    --addressOf(address).connections;
    forgetAddressIfIdle(address, now);
}

void RoomTable::leave(ConnectionId id, Time now, Leaving how) {
    const auto found = players_.find(id);
    if (found == players_.end()) return;
    // A copy, since forget erases the entry while the code and the seat are still needed below.
    const Player player = found->second;
    forget(id, now);
    if (player.code.empty()) return;
    Room& room = rooms_.at(player.code);
    if (player.watcher) {
        std::erase(room.watchers, id);
        return tellPlayers(room, rooms::Watchers{std::uint32_t(room.watchers.size())});
    }
    Seat& mine = player.host ? room.host : room.guest;
    const Seat& other = player.host ? room.guest : room.host;
    mine.player.reset();
    // Held only while the log is complete, as the returning player is brought up to date from it.
    if (how == Leaving::Dropped && room.inMatch && !room.outgrown) {
        mine.heldUntil = now + limits_.rejoinWait;
        // Counts as the first telling, so sweep waits a full kAwayRetold before the next.
        mine.awayTold = now;
        const rooms::Away away{secondsLeft(*mine.heldUntil, now)};
        if (other.player) listener_.deliver(*other.player, away);
        return tellWatchers(room, away);
    }
    // Cleared and not moved to `voided`: a later rejoin with this token is treated as a wrong one.
    mine.token.clear();
    if (!player.host) room.waitingSince = now;
    if (other.player && how != Leaving::LetGo) listener_.deliver(*other.player, rooms::Parted{});
    // This also voids the other seat if it was held, which may leave the room empty; that is why
    // the check for an empty room comes last.
    if (room.inMatch) endMatch(room, now);
    endRoomIfEmpty(player.code, now);
}

void RoomTable::giveUp(const std::string& code, Room& room, bool host, Time now) {
    Seat& seat = host ? room.host : room.guest;
    const Seat& other = host ? room.guest : room.host;
    // Done here, because endMatch voids only seats still held and this one no longer is after the
    // next line.
    seat.voided = std::exchange(seat.token, std::string());
    seat.heldUntil.reset();
    if (!host) room.waitingSince = now;
    if (other.player) listener_.deliver(*other.player, rooms::Parted{});
    endMatch(room, now);
    endRoomIfEmpty(code, now);
}

void RoomTable::endMatch(Room& room, Time now) {
    room.inMatch = false;
    // No held seat outlives the match: whoever was away has no match to come back to.
    for (Seat* seat : {&room.host, &room.guest}) {
        if (!seat->heldUntil) continue;
        seat->voided = std::exchange(seat->token, std::string());
        seat->heldUntil.reset();
    }
    if (!room.guest.player) room.waitingSince = now;
    room.log = std::string();
    room.outgrown = false;
    // The players hear of zero watchers only if there were some before.
    if (room.watchers.empty()) return;
    endWatchers(room, now);
    tellPlayers(room, rooms::Watchers{0});
}

void RoomTable::endWatchers(Room& room, Time now) {
    // The list is taken out whole before the loop, so nothing done inside can change it during the
    // iteration. Using forget here spares the players a falling count for each watcher.
    for (ConnectionId watcher : std::exchange(room.watchers, {})) {
        listener_.deliver(watcher, rooms::Ended{});
        forget(watcher, now);
        listener_.end(watcher, Ending::Refused, "the match is over");
    }
}

void RoomTable::tellPlayers(const Room& room, const rooms::Notice& notice) {
    for (const Seat* seat : {&room.host, &room.guest})
        if (seat->player) listener_.deliver(*seat->player, notice);
}

void RoomTable::tellWatchers(const Room& room, const rooms::Notice& notice) {
    for (ConnectionId watcher : room.watchers) listener_.deliver(watcher, notice);
}

void RoomTable::endRoomIfEmpty(const std::string& code, Time now) {
    const auto found = rooms_.find(code);
    // Watchers alone do not keep a room open.
    if (found == rooms_.end() || found->second.host.taken() || found->second.guest.taken()) return;
    endWatchers(found->second, now);
    closeRoom(found);
}

void RoomTable::closeRoom(std::map<std::string, Room>::iterator room) {
    const auto a = addresses_.find(room->second.opener);
    // The record may be left with nothing in it; sweep removes it later.
    if (a != addresses_.end()) --a->second.rooms;
    // Copied, as the key is destroyed with the room.
    const std::string code = room->first;
    rooms_.erase(room);
    listener_.roomClosed(code);
}

// Gathers first and acts afterwards, because refusing a host or giving up a seat can erase rooms,
// which would break the loop over them. The codes are copied for the same reason.
void RoomTable::sweep(Time now) {
    std::vector<std::pair<std::string, ConnectionId>> expired;
    std::vector<std::pair<std::string, bool>> overdue;  // held seats: the room, and whether the host's
    for (const auto& [code, room] : rooms_) {
        // Only a host sitting alone expires; the wait starts anew when a guest leaves or a match
        // ends.
        if (room.host.player && !room.guest.taken() && now - room.waitingSince >= limits_.roomExpiry)
            expired.emplace_back(code, *room.host.player);
        for (const bool host : {true, false}) {
            const Seat& seat = host ? room.host : room.guest;
            if (seat.heldUntil && now >= *seat.heldUntil) overdue.emplace_back(code, host);
        }
    }
    for (auto& [code, room] : rooms_) {
        for (const bool host : {true, false}) {
            Seat& seat = host ? room.host : room.guest;
            const Seat& other = host ? room.guest : room.host;
            // Seats past their time are skipped, as they are given up below. The watchers get no
            // repeats, only the first notice.
            if (!seat.heldUntil || now >= *seat.heldUntil || now - seat.awayTold < kAwayRetold) continue;
            seat.awayTold = now;
            if (other.player) listener_.deliver(*other.player, rooms::Away{secondsLeft(*seat.heldUntil, now)});
        }
    }
    for (const auto& [code, host] : expired) {
        refuse(host, Refusal::Expired, code, now);
    }
    for (const auto& [code, host] : overdue) {
        const auto room = rooms_.find(code);
        // Checked again, since an earlier step may have settled it: with both seats overdue,
        // giving up the host's ends the match and voids the guest's as well.
        if (room == rooms_.end() || !(host ? room->second.host : room->second.guest).heldUntil) continue;
        giveUp(code, room->second, host, now);
    }
    for (auto a = addresses_.begin(); a != addresses_.end();) {
        // Catches the records that forget had to keep, such as those whose wrong codes have since
        // grown old.
        if (a->second.connections == 0 && a->second.rooms == 0 && a->second.wrongCodes.empty(now))
            a = addresses_.erase(a);
        else
            ++a;
    }
}

void RoomTable::shutdown(Time now) {
    // Everyone hears why, and nobody that the other left; watchers first, so that they hear it
    // rather than that the match ended.
    std::vector<ConnectionId> everyone;
    // The ids are gathered first, because leaving erases entries from players_.
    for (const auto& [id, player] : players_)
        if (player.watcher) everyone.push_back(id);
    for (const auto& [id, player] : players_)
        if (!player.watcher) everyone.push_back(id);
    for (ConnectionId id : everyone) {
        // Leaving here with LetGo keeps the partner from hearing Parted; the leave inside refuse
        // then finds no entry and does nothing.
        leave(id, now, Leaving::LetGo);
        refuse(id, Refusal::Shutdown, "", now);
    }
    // The rooms only held seats kept.
    while (!rooms_.empty()) closeRoom(rooms_.begin());
}

std::optional<ConnectionId> RoomTable::partnerOf(ConnectionId id) const {
    const auto found = players_.find(id);
    if (found == players_.end() || found->second.code.empty() || found->second.watcher) return std::nullopt;
    const Room& room = rooms_.at(found->second.code);
    // Empty too when the partner is away with his seat held.
    return found->second.host ? room.guest.player : room.host.player;
}

bool RoomTable::seated(ConnectionId id) const {
    const auto found = players_.find(id);
    // True for a watcher as well, since he also carries the room's code.
    return found != players_.end() && !found->second.code.empty();
}

bool RoomTable::watching(ConnectionId id) const {
    const auto found = players_.find(id);
    return found != players_.end() && found->second.watcher;
}

bool RoomTable::playing(ConnectionId id) const {
    const auto found = players_.find(id);
    if (found == players_.end() || found->second.code.empty() || found->second.watcher) return false;
    // Stays true while the other player is away, until his seat is given up.
    return rooms_.at(found->second.code).inMatch;
}

bool RoomTable::hasPlayed(ConnectionId id) const {
    const auto found = players_.find(id);
    // Stays true after the match has ended, and passes to the connection that takes the seat back.
    return found != players_.end() && found->second.played;
}

std::optional<std::string> RoomTable::roomOf(ConnectionId id) const {
    const auto found = players_.find(id);
    if (found == players_.end() || found->second.code.empty()) return std::nullopt;
    return found->second.code;
}

std::size_t RoomTable::logSize(const std::string& code) const {
    const auto found = rooms_.find(code);
    // Gives 0 for an unknown room, and also for a log that was dropped for its size.
    return found == rooms_.end() ? 0 : found->second.log.size();
}

std::size_t RoomTable::watcherCount(const std::string& code) const {
    const auto found = rooms_.find(code);
    return found == rooms_.end() ? 0 : found->second.watchers.size();
}

}  // namespace server
