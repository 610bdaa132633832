// Arbitrary frames from a few players at one room server's table, as its connections would
// hand them over: frames split at '\n', each led by a byte that says whose it is and what it
// is (a text frame, a game message, a connection coming or going, time passing, the server
// shutting down). Whatever they hold, the reader takes only what it would write, the table never
// crashes, and nothing reaches a connection it has let go or a player outside the sender's room.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rooms/protocol.h"
#include "server/room_table.h"

namespace {

using namespace server;

constexpr std::size_t kSeats = 4;  // connections at once

void check(bool holds) {
    if (!holds) std::abort();
}

struct Players : RoomTable::Listener {
    std::array<ConnectionId, kSeats> ids{};  // the connection at each seat, 0 when none
    std::array<bool, kSeats> live{};
    ConnectionId next = 1;
    RoomTable* table = nullptr;
    // The one connection a relayed notice (ping, pong) may go to, while one is passed.
    std::optional<ConnectionId> passingTo;
    // The connection whose request or game message is being handled, and the one being given
    // the log of its room.
    std::optional<ConnectionId> relayingFrom, catching;

    int seatOf(ConnectionId id) const {
        for (std::size_t i = 0; i < kSeats; ++i)
            if (ids[i] == id && live[i]) return int(i);
        return -1;
    }
    void deliver(ConnectionId to, const rooms::Notice& notice) override {
        check(seatOf(to) >= 0);  // never to a connection that is gone
        const auto again = rooms::readNotice(rooms::writeNotice(notice));
        check(again && *again == notice);  // the server writes only what players read
        if (std::holds_alternative<rooms::Ping>(notice) || std::holds_alternative<rooms::Pong>(notice))
            check(passingTo == to);
    }
    void relay(ConnectionId to, std::shared_ptr<const std::string>) override {
        check(seatOf(to) >= 0);
        check(relayingFrom && table->roomOf(to) == table->roomOf(*relayingFrom));  // only within the room
        check(*relayingFrom != to || catching == to);  // a player's own messages only in a log
    }
    void catchingUp(ConnectionId who, std::size_t, bool) override {
        check(seatOf(who) >= 0);
        catching = who;
    }
    void end(ConnectionId who, Ending, std::string_view) override {
        check(!table->seated(who) && !table->partnerOf(who));
        const int seat = seatOf(who);
        if (seat >= 0) live[std::size_t(seat)] = false;
    }
    void roomOpened(const std::string& code) override { check(rooms::readCode(code) == code); }
    void roomClosed(const std::string&) override {}
};

// Random bytes from a handful of values, so that codes collide and can be guessed.
struct FewBytes {
    std::uint8_t counter = 0;
    void operator()(std::span<std::uint8_t> bytes) {
        for (auto& b : bytes) b = std::uint8_t(counter++ % 3);
    }
};

// Both players of a room see each other, and no one else.
void checkPairs(const RoomTable& table, const Players& players) {
    for (std::size_t i = 0; i < kSeats; ++i) {
        if (!players.live[i]) continue;
        const ConnectionId id = players.ids[i];
        const auto partner = table.partnerOf(id);
        if (!partner) continue;
        check(players.seatOf(*partner) >= 0 && *partner != id);
        check(table.partnerOf(*partner) == id);
        check(table.roomOf(*partner) == table.roomOf(id));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Players players;
    TableLimits limits;
    limits.rooms = 3;
    limits.connections = 3;
    limits.roomsPerAddress = 2;
    limits.connectionsPerAddress = 2;
    limits.wrongCodesPerMinute = 3;
    limits.roomExpiry = std::chrono::seconds(30);
    limits.rejoinWait = std::chrono::seconds(20);
    limits.logBytes = 64;
    limits.watchers = 2;
    RoomTable table(limits, std::nullopt, FewBytes{}, players);
    players.table = &table;
    Time now = Time{} + std::chrono::hours(1000);

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start < input.size();) {
        const std::size_t stop = std::min(input.find('\n', start), input.size());
        const std::string_view frame = input.substr(start, stop - start);
        start = stop + 1;
        if (frame.empty()) continue;
        const auto lead = std::uint8_t(frame[0]);
        const std::string_view rest = frame.substr(1);
        const std::size_t seat = lead % kSeats;
        const ConnectionId id = players.ids[seat];
        const bool live = players.live[seat];
        switch ((lead / kSeats) % 7) {
        case 0: {  // someone connects at this seat, from one of three addresses
            if (live) table.disconnect(id, now);
            players.ids[seat] = players.next++;
            players.live[seat] = true;
            const std::string address = "10.0.0." + std::to_string(rest.empty() ? 0 : std::uint8_t(rest[0]) % 3);
            if (!table.connect(players.ids[seat], address, now)) check(!players.live[seat]);
            break;
        }
        case 1:  // the connection goes
            if (live) table.disconnect(id, now);
            players.live[seat] = false;
            break;
        case 2: {  // time passes, up to a minute and a half
            const int seconds = rest.empty() ? 1 : std::uint8_t(rest[0]) % 90;
            now += std::chrono::seconds(seconds);
            table.sweep(now);
            break;
        }
        case 3: {  // a game message: into the room's log, to the partner and the watchers
            if (!live) break;
            const auto partner = table.partnerOf(id);
            if (partner) check(players.seatOf(*partner) >= 0 && table.roomOf(*partner) == table.roomOf(id));
            players.relayingFrom = id;
            table.play(id, std::make_shared<const std::string>(rest), now);
            players.relayingFrom.reset();
            if (const auto code = table.roomOf(id)) check(table.logSize(*code) <= limits.logBytes);
            break;
        }
        case 6:  // the server shuts down: everyone is refused
            table.shutdown(now);
            check(table.connections() == 0 && table.rooms() == 0);
            break;
        default: {  // a text frame
            const auto request = rooms::readRequest(rest);
            if (!request) {
                if (live) table.disconnect(id, now);
                players.live[seat] = false;
                break;
            }
            check(rooms::writeRequest(*request) == rest);  // one way to write each request
            if (!live) break;
            players.passingTo = table.partnerOf(id);
            players.relayingFrom = id;
            table.request(id, *request, now);
            players.passingTo.reset();
            players.relayingFrom.reset();
            players.catching.reset();
        }
        }
        checkPairs(table, players);
        std::size_t connected = 0;
        for (bool l : players.live) connected += l;
        check(table.connections() == connected && table.rooms() <= limits.rooms);
    }
    return 0;
}
