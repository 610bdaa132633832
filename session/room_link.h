#pragma once
// A network game's link through a room server: the host opens a room and is given its code, the
// guest takes the room's second seat by that code, and the server passes each one's messages to
// the other. Above it the game plays exactly as over a direct link: handshake, lockstep and
// digests are the game's own; the server never reads them.
//
// A player who leaves for good says `bye` before the connection closes; any other end is a
// drop, and the server holds the seat a while. After a drop the link takes its seat back by
// itself, with the seat's token, trying again every second or two for as long as the server may
// hold the seat, and stopping at once when the server says it is gone: from the match's log the
// server sends, it skips the other player's messages it already has and sends again its own that
// the log lacks, so that the game above meets no gap. A game started again takes its seat back
// with rejoin(), and a watcher follows the room with watch(); each is given the log so far.
//
// A seated player's link hears its server all the time: the other player's messages, or the
// server's word that his seat is held. A link that hears nothing for a few seconds though its
// connection looks open (the server stopped, or the line stalled) counts as dropped, and takes
// its seat back as after any drop.
//
// It measures the round trip to the other player through the server (a ping of its own every
// second, answered by the other player's link) and keeps the connection from falling silent
// while a host waits; it keeps what it sends within the rate the server takes (pausing the
// sender a moment, which only a game faster than real time meets). It reads a steady clock for
// that alone, never to decide what the game does: it lies outside the deterministic line
// (HACKING.md).
//
// Its parts, each in a file of its own: its place in the room (session/room_entry.h), the round
// trip (room_round_trip.h), the pace (room_pacer.h), what a drop may have lost
// (resend_buffer.h), and taking the seat back and the seats held (room_reconnect.h).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/link.h"
#include "platform/message_socket.h"
#include "rooms/protocol.h"
#include "session/match_log.h"
#include "session/resend_buffer.h"
#include "session/room_entry.h"
#include "session/room_pacer.h"
#include "session/room_reconnect.h"
#include "session/room_round_trip.h"

namespace session {

class RoomLink final : public platform::Link {
public:
    // Called about every tenth of a second while waiting for the server: false gives up.
    using KeepWaiting = std::function<bool()>;
    // What opening or joining came to: the link, or the line that says why not ("" when
    // `keepWaiting` gave up first). `server` names the server in those lines, as the player
    // wrote it.
    using Entry = std::variant<std::unique_ptr<RoomLink>, std::string>;

    // Opens a room over a socket that reached the server; the host's seat is this link's.
    static Entry open(std::unique_ptr<platform::MessageSocket> socket, std::string server,
                      const KeepWaiting& keepWaiting);
    // Takes the guest's seat of the room `code` (as the server writes it, rooms::readCode).
    static Entry join(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                      const KeepWaiting& keepWaiting);
    // Takes back the seat `token` was given in the room `code`, once the game here went (it
    // crashed, or was closed): log() then holds the match so far. A refusal by the server is
    // also given in `refused`, when asked (nothing when the server did not refuse).
    static Entry rejoin(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                        std::string token, const KeepWaiting& keepWaiting,
                        std::optional<rooms::Refusal>* refused = nullptr);
    // Watches the room `code`: log() holds the match so far, and what receive() gives from then
    // on is each player's message after his seat's byte (rooms::kHostSeatByte or kGuestSeatByte).
    static Entry watch(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                       const KeepWaiting& keepWaiting);
    // A new connection to the same server, for taking the seat back after a drop; nothing when
    // none is up (yet): it is asked again at the next try. It keeps its waits short, as the
    // player's window waits on it.
    using Reconnect = std::function<std::unique_ptr<platform::MessageSocket>()>;
    void reconnectWith(Reconnect reconnect) { reconnect_ = std::move(reconnect); }
    // Where the link reads the time (the steady clock unless a test gives its own).
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    void timeBy(Now now);
    // Leaves for good: `bye`, and the connection closed.
    ~RoomLink() override;

    const std::string& code() const { return entry_.code(); }
    // The seat's token, which takes the seat back.
    const std::string& token() const { return entry_.token(); }
    // This link's seat: 1 the host's, 2 the guest's, 0 a watcher.
    int seat() const;
    // What the room kept of the match when this link rejoined or began to watch (taken once).
    MatchLog takeLog() { return std::move(log_); }
    // How many watch the room's match, as the server last said.
    int watchers() const;
    // The match is over (the server said so to a watcher).
    bool ended() const;

    // Connected: both seats of the room are taken.
    bool connected(int ms) override;
    void send(std::span<const std::uint8_t> bytes) override;
    Arrival receive(int ms) override;
    int roundTripMs() const override;
    int roundTripVarianceMs() const override;
    std::uint64_t bytesSent() const override;
    std::uint64_t bytesReceived() const override;
    // A host's guest is let go and the seat opens again; a guest leaves the room.
    void letGo() override;
    // Why the other player went when the link was told: the server went, or refused; or, till
    // the host lets the seat open again, that the other player did not come back in time.
    std::string farewell() const override;
    std::optional<Away> away() const override;
    // As long as the server holds a seat: it tells of the other player's silence itself.
    int silenceLostAfterMs() const override;

private:
    RoomLink(std::unique_ptr<platform::MessageSocket> socket, std::string server, RoomEntry entry);
    // Asks for the place and waits for the server's answer.
    static Entry enter(std::unique_ptr<RoomLink> link, const KeepWaiting& keepWaiting,
                       std::optional<rooms::Refusal>* refused = nullptr);
    // Takes in a message of the socket's, waiting up to `ms` for one; pings when one is due.
    // False when nothing came (or nothing more will, over this socket).
    bool pump(int ms);
    // What the link sends, kept within the rate the server takes.
    void paced(platform::MessageSocket::Message::Kind kind, std::string_view bytes);
    void tell(const rooms::Request& request);
    void take(const rooms::Notice& notice);
    void takeFrame(std::string_view frame);
    // After a drop: a new connection and `rejoin`, when one is due.
    void tryAgain(int ms);
    void dropped();
    void giveUp();
    // A seated player whose connection drops takes his seat back.
    bool mayTakeBack() const;

    std::unique_ptr<platform::MessageSocket> socket_;
    std::string server_;
    std::string farewell_;
    Reconnect reconnect_;
    MatchLog log_;
    Now now_ = std::chrono::steady_clock::now;
    RoomEntry entry_;
    RoomRoundTrip roundTrip_;
    RoomPacer pacer_ = RoomPacer::forRoomServer();
    ResendBuffer resend_;
    SeatHold held_;
    Reconnection reconnection_;
    bool paired_ = false;
    bool dead_ = false;        // the socket closed, or the server refused
    bool socketUp_ = true;     // (after a drop, till a new connection is up)
    bool catchingUp_ = false;  // the log the server sends after `rejoined` or `watching`, up to `live`
    bool justLive_ = false;    // the last notice was `live`
    std::deque<std::vector<std::uint8_t>> datagrams_;  // the other player's, not yet received
    int watchers_ = 0;
    bool ended_ = false;
    std::optional<rooms::Refusal> refusal_;  // what the server refused, last
};

}  // namespace session
