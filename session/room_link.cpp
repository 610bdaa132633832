#include "session/room_link.h"

#include <algorithm>
#include <utility>

#include "rooms/protocol.h"

namespace session {

namespace {

using std::chrono::milliseconds;
using Kind = platform::MessageSocket::Message::Kind;

// While waiting for the server's answer, `keepWaiting` is asked this often.
constexpr auto kStep = milliseconds(100);

int msBetween(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point end) {
    return int(std::max<long long>(0, std::chrono::duration_cast<milliseconds>(end - now).count()));
}

}  // namespace

RoomLink::RoomLink(std::unique_ptr<platform::MessageSocket> socket, std::string server, RoomEntry entry)
    : socket_(std::move(socket)), server_(std::move(server)), entry_(std::move(entry)) {}

RoomLink::~RoomLink() {
    if (dead_) return;
    if (entry_.entered() && entry_.seat() != 0 && socketUp_) tell(rooms::Bye{});
    socket_->close();
}

// Sends a message once the server's rate allows it.
void RoomLink::paced(platform::MessageSocket::Message::Kind kind, std::string_view bytes) {
    if (const int wait = pacer_.msBeforeNext(); wait > 0) socket_->pause(wait);
    pacer_.spend();
    socket_->send(kind, bytes);
}

void RoomLink::tell(const rooms::Request& request) { paced(Kind::Text, rooms::writeRequest(request)); }

RoomLink::Entry RoomLink::open(std::unique_ptr<platform::MessageSocket> socket, std::string server,
                               const KeepWaiting& keepWaiting) {
    std::unique_ptr<RoomLink> link(new RoomLink(std::move(socket), std::move(server), RoomEntry(RoomEntry::Way::Open)));
    return enter(std::move(link), keepWaiting);
}

RoomLink::Entry RoomLink::join(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                               const KeepWaiting& keepWaiting) {
    std::unique_ptr<RoomLink> link(
        new RoomLink(std::move(socket), std::move(server), RoomEntry(RoomEntry::Way::Join, std::move(code))));
    return enter(std::move(link), keepWaiting);
}

RoomLink::Entry RoomLink::rejoin(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                                 std::string token, const KeepWaiting& keepWaiting,
                                 std::optional<rooms::Refusal>* refused) {
    std::unique_ptr<RoomLink> link(new RoomLink(std::move(socket), std::move(server),
                                                RoomEntry(RoomEntry::Way::Rejoin, std::move(code), std::move(token))));
    return enter(std::move(link), keepWaiting, refused);
}

RoomLink::Entry RoomLink::watch(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                                const KeepWaiting& keepWaiting) {
    std::unique_ptr<RoomLink> link(
        new RoomLink(std::move(socket), std::move(server), RoomEntry(RoomEntry::Way::Watch, std::move(code))));
    return enter(std::move(link), keepWaiting);
}

RoomLink::Entry RoomLink::enter(std::unique_ptr<RoomLink> link, const KeepWaiting& keepWaiting,
                                std::optional<rooms::Refusal>* refused) {
    link->tell(link->entry_.request());
    while (!link->entry_.entered() && !link->dead_ && keepWaiting()) link->pump(int(kStep.count()));
    if (link->entry_.entered()) return link;
    if (refused) *refused = link->refusal_;
    return link->farewell_;  // "" when waiting gave up first
}

bool RoomLink::mayTakeBack() const { return entry_.seat() != 0 && reconnect_ && !entry_.code().empty(); }

// Takes in a message of the socket's, waiting up to `ms` for one; sends a ping when one is due.
bool RoomLink::pump(int ms) {
    if (dead_) return false;
    const bool reconnecting = reconnection_.reconnecting();
    if (reconnecting && !catchingUp_ && reconnection_.over()) {
        giveUp();
        return false;
    }
    if (reconnecting && socketUp_ && !catchingUp_ && reconnection_.unanswered()) {
        // A connection that never answers is as good as none.
        socket_->close();
        socketUp_ = false;
    }
    if (reconnecting && !socketUp_) {
        tryAgain(ms);
        return false;
    }
    if (entry_.entered() && entry_.seat() != 0 && !reconnecting)
        if (const std::optional<std::uint32_t> ping = roundTrip_.due()) tell(rooms::Ping{*ping});
    const platform::MessageSocket::Message message =
        socket_->receive(entry_.entered() && !reconnecting ? std::min(ms, roundTrip_.msUntilDue())
                         : reconnecting && !catchingUp_    ? std::min(ms, reconnection_.msUntilUnanswered())
                                                           : ms);
    if (message.kind != Kind::Nothing) reconnection_.heard();
    switch (message.kind) {
    case Kind::Nothing:
        // A connection that stays open but brings nothing is as good as dropped. (Its socket is
        // not closed: that would wait on a server that does not answer; the next one replaces it.)
        if (paired_ && !reconnection_.reconnecting() && mayTakeBack() && reconnection_.silent()) dropped();
        return false;
    case Kind::Closed:
        // A player's seat is held after a drop: he takes it back over a new connection.
        // (Nothing more comes over this socket.)
        if (reconnection_.reconnecting() || (paired_ && mayTakeBack())) {
            dropped();
            return false;
        }
        dead_ = true;
        paired_ = false;
        if (ended_) return false;  // (the server closes a watcher's connection once the match is over)
        if (farewell_.empty()) farewell_ = socket_->closedWhy();
        if (farewell_.empty()) farewell_ = "the room server " + server_ + " closed the connection";
        return false;
    case Kind::Binary: takeFrame(message.bytes); return true;
    case Kind::Text: break;
    }
    if (const std::optional<rooms::Notice> notice = rooms::readNotice(message.bytes)) take(*notice);
    return true;
}

void RoomLink::takeFrame(std::string_view frame) {
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    if (!catchingUp_) {
        // What the other player sent (a watcher's, after the seat's byte); anything before the
        // pairing is a former guest's.
        if (!paired_) return;
        datagrams_.push_back(bytes(frame));
        resend_.received();
        return;
    }
    const std::optional<SeatMessage> logged =
        readFrame(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
    if (!logged) return;
    const int seat = entry_.seat();
    if (seat == 0 || entry_.fresh()) log_.push_back(*logged);
    if (seat == 0) return;
    if (logged->seat == seat)
        resend_.loggedOwn(frame.substr(1), entry_.fresh());
    else if (resend_.loggedTheirs() && !entry_.fresh())
        datagrams_.push_back(logged->bytes);  // sent while this link was away: news to the game here
}

void RoomLink::take(const rooms::Notice& notice) {
    // (Right after `live`, the server says what is left of a seat held: not how long it holds.)
    const bool afterLive = std::exchange(justLive_, false);
    if (const auto* opened = std::get_if<rooms::Opened>(&notice)) {
        entry_.opened(*opened);
    } else if (const auto* seated = std::get_if<rooms::Seated>(&notice)) {
        entry_.seated(*seated);
    } else if (std::holds_alternative<rooms::Paired>(notice) && entry_.entered()) {
        // A new other player: what was measured and kept of the last one no longer holds.
        paired_ = true;
        datagrams_.clear();
        resend_.startAgain();
        held_.startAgain();
        roundTrip_.startAgain();
    } else if (std::holds_alternative<rooms::Parted>(notice)) {
        held_.otherParted();
        paired_ = false;
    } else if (const auto* refused = std::get_if<rooms::Refused>(&notice);
               refused && reconnection_.reconnecting() && refused->why == rooms::Refusal::Busy) {
        // The server has no room for another connection this moment: the seat is still held.
        socket_->close();
        socketUp_ = false;
    } else if (refused) {
        refusal_ = refused->why;
        farewell_ = rooms::describe(*refused, server_);
        dead_ = true;
        paired_ = false;
        reconnection_.stop();
        socket_->close();
    } else if (const auto* rejoined = std::get_if<rooms::Rejoined>(&notice)) {
        entry_.rejoined(rejoined->seat);
        catchingUp_ = true;
        resend_.logBegins();
    } else if (const auto* watching = std::get_if<rooms::Watching>(&notice)) {
        if (entry_.watching(*watching)) catchingUp_ = true;
    } else if (std::holds_alternative<rooms::Live>(notice) && catchingUp_) {
        catchingUp_ = false;
        if (entry_.seat() != 0 && !entry_.fresh()) {
            // What the log lacks of ours was lost with the old connection: it goes again.
            for (const std::string_view message : resend_.unlogged()) paced(Kind::Binary, message);
        }
        entry_.live();
        reconnection_.stop();
        paired_ = true;
        roundTrip_.pingNow();
        justLive_ = true;
    } else if (const auto* away = std::get_if<rooms::Away>(&notice)) {
        held_.otherAway(away->seconds, afterLive);
    } else if (std::holds_alternative<rooms::Back>(notice)) {
        held_.otherBack();
    } else if (const auto* watchers = std::get_if<rooms::Watchers>(&notice)) {
        watchers_ = int(std::min<std::uint32_t>(watchers->count, 1 << 20));
    } else if (std::holds_alternative<rooms::Ended>(notice) && entry_.seat() == 0) {
        ended_ = true;
        paired_ = false;
    } else if (const auto* ping = std::get_if<rooms::Ping>(&notice)) {
        tell(rooms::Pong{ping->number});
    } else if (const auto* pong = std::get_if<rooms::Pong>(&notice)) {
        roundTrip_.answered(pong->number);
    }
}

// The connection dropped under a seated player: the seat is taken back over a new one.
void RoomLink::dropped() {
    socketUp_ = false;
    catchingUp_ = false;
    reconnection_.start(held_.hold());
}

void RoomLink::timeBy(Now now) {
    now_ = now;
    roundTrip_.timeBy(now);
    pacer_.timeBy(now);
    held_.timeBy(now);
    reconnection_.timeBy(std::move(now));
}

void RoomLink::giveUp() {
    dead_ = true;
    paired_ = false;
    reconnection_.stop();
    if (socketUp_) socket_->close();
    farewell_ = "the connection to the room server " + server_ + " was lost";
}

void RoomLink::tryAgain(int ms) {
    if (const std::optional<int> wait = reconnection_.waitBeforeTry()) return socket_->pause(std::min(ms, *wait));
    std::unique_ptr<platform::MessageSocket> socket = reconnect_();
    if (!socket) return;
    socket_ = std::move(socket);
    socketUp_ = true;
    reconnection_.asked();
    pacer_.startAgain();
    tell(entry_.takingBack());
}

bool RoomLink::connected(int ms) {
    const auto end = now_() + milliseconds(ms);
    for (bool first = true;; first = false) {
        if (paired_) return true;
        if (dead_) {
            // (Paced all the same, as a wait for someone who never comes.)
            socket_->pause(msBetween(now_(), end));
            return false;
        }
        if (!first && now_() >= end) return false;
        pump(msBetween(now_(), end));
    }
}

void RoomLink::send(std::span<const std::uint8_t> bytes) {
    if (!paired_ || entry_.seat() == 0) return;
    const std::string_view message(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Kept until the log shows it reached the server, which only a drop asks.
    resend_.sent(message);
    if (!reconnection_.reconnecting()) paced(Kind::Binary, message);
}

// What the server said meanwhile (a ping to answer, the answer to one's own) is taken in whole
// before the game is told nothing came: a game takes in its link's messages once a tick, and a
// pong left behind a ping would wait for the next, counting a tick more on one side than on the
// other. (A few dozen at most past the time, so that a server that talks on never holds it up.)
platform::Link::Arrival RoomLink::receive(int ms) {
    constexpr int kMostPastTheTime = 32;
    const auto end = now_() + milliseconds(ms);
    bool tookNothing = false;
    for (int pastTheTime = 0;; ++pastTheTime) {
        if (!datagrams_.empty()) {
            Arrival arrival{Arrival::Kind::Datagram, std::move(datagrams_.front())};
            datagrams_.pop_front();
            return arrival;
        }
        if (!paired_) return {Arrival::Kind::Gone, {}};
        if (now_() < end)
            pastTheTime = 0;
        else if (tookNothing || pastTheTime > kMostPastTheTime)
            return {};
        tookNothing = !pump(msBetween(now_(), end));
    }
}

std::string RoomLink::farewell() const {
    if (farewell_.empty() && held_.otherNotBack()) return "the other player did not come back";
    return farewell_;
}

int RoomLink::seat() const { return entry_.seat(); }
int RoomLink::watchers() const { return watchers_; }
bool RoomLink::ended() const { return ended_; }

std::optional<platform::Link::Away> RoomLink::away() const {
    if (reconnection_.reconnecting()) return Away{true, reconnection_.secondsLeft()};
    return held_.otherAway();
}

int RoomLink::silenceLostAfterMs() const { return held_.silenceLostAfterMs(); }

int RoomLink::roundTripMs() const { return roundTrip_.ms(); }
int RoomLink::roundTripVarianceMs() const { return roundTrip_.varianceMs(); }
std::uint64_t RoomLink::bytesSent() const { return socket_->bytesSent(); }
std::uint64_t RoomLink::bytesReceived() const { return socket_->bytesReceived(); }

void RoomLink::letGo() {
    if (entry_.guest() || entry_.seat() == 0) {
        // A guest leaves for good; a watcher goes.
        if (!dead_ && socketUp_ && entry_.guest()) tell(rooms::Bye{});
        if (!dead_) socket_->close();
        dead_ = true;
        paired_ = false;
        return;
    }
    if (paired_ && !dead_) tell(rooms::LetGo{});
    paired_ = false;
    held_.letGo();
    datagrams_.clear();
}

}  // namespace session
