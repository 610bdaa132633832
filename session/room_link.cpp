#include "session/room_link.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "rooms/limits.h"
#include "rooms/protocol.h"

namespace session {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Kind = platform::MessageSocket::Message::Kind;

constexpr auto kPingEvery = std::chrono::seconds(1);
// While waiting for the server's answer, `keepWaiting` is asked this often.
constexpr auto kStep = milliseconds(100);
// Pings not answered after so many later ones are forgotten.
constexpr std::size_t kPingsKept = 8;
// The server takes so many messages a second from a player, with bursts of so many (its default
// limits), and closes the connection of one who sends more. The link keeps inside both, so that
// the driver, which plays as fast as it can, is never cut off; a match in real time sends about
// 32 a second. Its rate is a twentieth below the server's, for the two clocks measuring the same
// second apart and the pause rounded to a millisecond; its burst is half the server's, since
// messages held up on the way (a segment lost and sent again) reach the server together: the
// other half takes in what the link sent meanwhile, at its full rate for a second.
constexpr double kMessagesPerSecond = 0.95 * double(rooms::limits::kRate.byDefault);
constexpr double kBurst = 0.5 * double(rooms::limits::kBurst.byDefault);

int msBetween(Clock::time_point now, Clock::time_point end) {
    return int(std::max<long long>(0, std::chrono::duration_cast<milliseconds>(end - now).count()));
}

// A link that dropped tries to take its seat back for as long as the server holds it (as long as
// it holds the other player's, when the link was told; else the server's usual wait), a new
// connection first at once, then after waits that grow to the longest.
constexpr auto kUsualHold = std::chrono::seconds(60);
constexpr auto kFirstRetry = milliseconds(250), kLongestRetry = milliseconds(2000);
// A new connection that does not answer the rejoin within this long is given up for the next.
constexpr auto kAnswerWithin = std::chrono::seconds(5);
// The other player's seat held: the wait is kept a little longer than the server said, in case
// its word that it ended is late, but not for ever.
constexpr auto kOtherSlack = std::chrono::seconds(8);
// A paired link hears the other player's messages and pings, or, while his seat is held, the
// server's word of it each second; one that hears nothing this long counts as dropped. (The
// server takes a player silent for 3 s as dropped and says so at once.)
constexpr auto kSilentAfter = std::chrono::seconds(6);
// What the link keeps of its own messages, to send again what a drop lost.
constexpr std::size_t kKeptBytes = 1 << 20;

}  // namespace

struct RoomLink::State {
    Now clock = Clock::now;
    bool entered = false;  // the room answered: opened, or the seat taken
    bool paired = false;
    bool dead = false;  // the socket closed, or the server refused
    bool guest = false;
    int seat = 0;        // 1 the host's, 2 the guest's, 0 watching
    bool fresh = false;  // the seat taken back by a game started again: the log is kept whole
    std::deque<std::vector<std::uint8_t>> datagrams;  // the other player's, not yet received
    std::uint32_t nextPing = 0;
    Clock::time_point pingDue = Clock::now();
    std::map<std::uint32_t, Clock::time_point> pingsOut;
    bool measured = false;
    double roundTrip = 0, variance = 0;
    double allowance = kBurst;  // messages that may go at once
    Clock::time_point allowedAt = Clock::now();

    // The match's messages, counted since the pairing: this link's own (the last of them kept,
    // after `ownDropped` forgotten ones), and the other player's received.
    std::deque<std::string> sent;
    std::size_t sentBytes = 0, ownDropped = 0, theirsReceived = 0;
    // The log the server sends after `rejoined` or `watching`, up to `live`, counted by seat.
    bool catchingUp = false;
    std::size_t ownInLog = 0, theirsInLog = 0;
    // After a drop: taking the seat back, over a new connection when one is up.
    bool reconnecting = false, socketUp = true;
    Clock::time_point heardAt = Clock::now();      // when the server was last heard
    Clock::time_point giveUpAt, nextTry, answerBy;
    Clock::duration retry = kFirstRetry;
    Clock::duration hold = kUsualHold;             // how long the server holds a dropped player's seat
    bool holdLearned = false;                      // (from the server's word of the other player's)
    bool justLive = false;                         // the last notice was `live`
    std::optional<Clock::time_point> otherBackBy;  // the other player's seat is held until then
    int watchers = 0;
    bool ended = false;
    bool notBack = false;  // the other player's seat was held, and given up
    std::optional<rooms::Refusal> refusal;  // what the server refused, last
};

RoomLink::RoomLink(std::unique_ptr<platform::MessageSocket> socket, std::string server)
    : socket_(std::move(socket)), server_(std::move(server)), state_(std::make_unique<State>()) {}

RoomLink::~RoomLink() {
    State& s = *state_;
    if (s.dead) return;
    if (s.entered && s.seat != 0 && s.socketUp) tell(rooms::Bye{});
    socket_->close();
}

// Sends a message once the server's rate allows it.
void RoomLink::paced(platform::MessageSocket::Message::Kind kind, std::string_view bytes) {
    State& s = *state_;
    auto refill = [&s] {
        const auto now = s.clock();
        s.allowance = std::min(
            kBurst, s.allowance + std::chrono::duration<double>(now - s.allowedAt).count() * kMessagesPerSecond);
        s.allowedAt = now;
    };
    refill();
    if (s.allowance < 1) {
        socket_->pause(int(std::ceil((1 - s.allowance) * 1000 / kMessagesPerSecond)));
        refill();
    }
    s.allowance -= 1;
    socket_->send(kind, bytes);
}

void RoomLink::tell(const rooms::Request& request) { paced(Kind::Text, rooms::writeRequest(request)); }

RoomLink::Entry RoomLink::open(std::unique_ptr<platform::MessageSocket> socket, std::string server,
                               const KeepWaiting& keepWaiting) {
    std::unique_ptr<RoomLink> link(new RoomLink(std::move(socket), std::move(server)));
    link->tell(rooms::Open{});
    return enter(std::move(link), keepWaiting);
}

RoomLink::Entry RoomLink::join(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                               const KeepWaiting& keepWaiting) {
    std::unique_ptr<RoomLink> link(new RoomLink(std::move(socket), std::move(server)));
    link->code_ = code;
    link->state_->guest = true;
    link->tell(rooms::Join{std::move(code)});
    return enter(std::move(link), keepWaiting);
}

RoomLink::Entry RoomLink::rejoin(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                                 std::string token, const KeepWaiting& keepWaiting,
                                 std::optional<rooms::Refusal>* refused) {
    std::unique_ptr<RoomLink> link(new RoomLink(std::move(socket), std::move(server)));
    link->code_ = code;
    link->token_ = token;
    link->state_->fresh = true;
    link->tell(rooms::Rejoin{std::move(code), std::move(token)});
    return enter(std::move(link), keepWaiting, refused);
}

RoomLink::Entry RoomLink::watch(std::unique_ptr<platform::MessageSocket> socket, std::string server, std::string code,
                                const KeepWaiting& keepWaiting) {
    std::unique_ptr<RoomLink> link(new RoomLink(std::move(socket), std::move(server)));
    link->code_ = code;
    link->tell(rooms::Watch{std::move(code)});
    return enter(std::move(link), keepWaiting);
}

RoomLink::Entry RoomLink::enter(std::unique_ptr<RoomLink> link, const KeepWaiting& keepWaiting,
                                std::optional<rooms::Refusal>* refused) {
    State& s = *link->state_;
    while (!s.entered && !s.dead && keepWaiting()) link->pump(int(kStep.count()));
    if (s.entered) return link;
    if (refused) *refused = s.refusal;
    return link->farewell_;  // "" when waiting gave up first
}

// Takes in what the socket holds, waiting up to `ms` for it; sends a ping when one is due.
void RoomLink::pump(int ms) {
    State& s = *state_;
    if (s.dead) return;
    const auto now = s.clock();
    if (s.reconnecting && !s.catchingUp && now >= s.giveUpAt) return giveUp();
    if (s.reconnecting && s.socketUp && !s.catchingUp && now >= s.answerBy) {
        // A connection that never answers is as good as none.
        socket_->close();
        s.socketUp = false;
    }
    if (s.reconnecting && !s.socketUp) return tryAgain(ms);
    if (s.entered && s.seat != 0 && !s.reconnecting && now >= s.pingDue) {
        s.pingDue = now + kPingEvery;
        s.pingsOut[s.nextPing] = now;
        if (s.pingsOut.size() > kPingsKept) s.pingsOut.erase(s.pingsOut.begin());
        tell(rooms::Ping{s.nextPing++});
    }
    const platform::MessageSocket::Message message =
        socket_->receive(s.entered && !s.reconnecting      ? std::min(ms, msBetween(now, s.pingDue))
                         : s.reconnecting && !s.catchingUp ? std::min(ms, msBetween(now, s.answerBy))
                                                           : ms);
    if (message.kind != Kind::Nothing) s.heardAt = s.clock();
    switch (message.kind) {
    case Kind::Nothing:
        // A connection that stays open but brings nothing is as good as dropped. (Its socket is
        // not closed: that would wait on a server that does not answer; the next one replaces it.)
        if (s.paired && !s.reconnecting && s.seat != 0 && reconnect_ && !code_.empty() &&
            s.clock() - s.heardAt >= kSilentAfter)
            dropped();
        return;
    case Kind::Closed:
        // A player's seat is held after a drop: he takes it back over a new connection.
        if (s.reconnecting || (s.paired && s.seat != 0 && reconnect_ && !code_.empty())) return dropped();
        s.dead = true;
        s.paired = false;
        if (s.ended) return;  // (the server closes a watcher's connection once the match is over)
        if (farewell_.empty()) farewell_ = socket_->closedWhy();
        if (farewell_.empty()) farewell_ = "the room server " + server_ + " closed the connection";
        return;
    case Kind::Binary: return takeFrame(message.bytes);
    case Kind::Text: break;
    }
    if (const std::optional<rooms::Notice> notice = rooms::readNotice(message.bytes)) take(*notice);
}

void RoomLink::takeFrame(std::string_view frame) {
    State& s = *state_;
    const auto bytes = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    if (!s.catchingUp) {
        // What the other player sent (a watcher's, after the seat's byte); anything before the
        // pairing is a former guest's.
        if (!s.paired) return;
        s.datagrams.push_back(bytes(frame));
        ++s.theirsReceived;
        return;
    }
    const std::optional<SeatMessage> logged =
        readFrame(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size()));
    if (!logged) return;
    if (s.seat == 0 || s.fresh) log_.push_back(*logged);
    if (s.seat == 0) return;
    if (logged->seat == s.seat) {
        if (s.fresh) {
            s.sent.emplace_back(frame.substr(1));
            s.sentBytes += frame.size() - 1;
        }
        ++s.ownInLog;
    } else if (++s.theirsInLog > s.theirsReceived) {
        // Sent while this link was away: news to the game here.
        ++s.theirsReceived;
        if (!s.fresh) s.datagrams.push_back(logged->bytes);
    }
}

void RoomLink::take(const rooms::Notice& notice) {
    State& s = *state_;
    // (Right after `live`, the server says what is left of a seat held: not how long it holds.)
    const bool afterLive = std::exchange(s.justLive, false);
    if (const auto* opened = std::get_if<rooms::Opened>(&notice); opened && !s.entered && !s.guest && !s.fresh) {
        code_ = opened->code;
        token_ = opened->token;
        s.seat = rooms::kHostSeatByte;
        s.entered = true;
    } else if (const auto* seated = std::get_if<rooms::Seated>(&notice); seated && !s.entered && s.guest) {
        token_ = seated->token;
        s.seat = rooms::kGuestSeatByte;
        s.entered = true;
    } else if (std::holds_alternative<rooms::Paired>(notice) && s.entered) {
        // A new other player: what was measured of the last one no longer holds.
        s.paired = true;
        s.datagrams.clear();
        s.sent.clear();
        s.sentBytes = s.ownDropped = s.theirsReceived = 0;
        s.otherBackBy.reset();
        s.pingsOut.clear();
        s.measured = false;
        s.roundTrip = s.variance = 0;
        s.pingDue = s.clock();
        s.notBack = false;
    } else if (std::holds_alternative<rooms::Parted>(notice)) {
        s.notBack = s.otherBackBy.has_value();
        s.otherBackBy.reset();
        s.paired = false;
    } else if (const auto* refused = std::get_if<rooms::Refused>(&notice);
               refused && s.reconnecting && refused->why == rooms::Refusal::Busy) {
        // The server has no room for another connection this moment: the seat is still held.
        socket_->close();
        s.socketUp = false;
    } else if (refused) {
        s.refusal = refused->why;
        farewell_ = rooms::describe(*refused, server_);
        s.dead = true;
        s.paired = false;
        s.reconnecting = false;
        socket_->close();
    } else if (const auto* rejoined = std::get_if<rooms::Rejoined>(&notice)) {
        s.seat = rejoined->seat;
        s.guest = s.seat == rooms::kGuestSeatByte;
        s.catchingUp = true;
        s.ownInLog = s.theirsInLog = 0;
    } else if (const auto* watching = std::get_if<rooms::Watching>(&notice); watching && !s.entered) {
        code_ = watching->code;
        s.catchingUp = true;
    } else if (std::holds_alternative<rooms::Live>(notice) && s.catchingUp) {
        s.catchingUp = false;
        if (s.seat != 0 && !s.fresh) {
            // What the log lacks of ours was lost with the old connection: it goes again.
            for (std::size_t i = std::max(s.ownInLog, s.ownDropped) - s.ownDropped; i < s.sent.size(); ++i)
                paced(Kind::Binary, s.sent[i]);
        }
        s.fresh = s.reconnecting = false;
        s.entered = s.paired = true;
        s.pingDue = s.clock();
        s.justLive = true;
    } else if (const auto* away = std::get_if<rooms::Away>(&notice)) {
        // The server holds every dropped seat as long: this link's too, should it drop.
        const Clock::duration held = std::chrono::seconds(away->seconds);
        if (!s.otherBackBy && !afterLive) {
            s.hold = s.holdLearned ? std::max(s.hold, held) : held;
            s.holdLearned = true;
        }
        s.otherBackBy = s.clock() + held;
    } else if (std::holds_alternative<rooms::Back>(notice)) {
        s.otherBackBy.reset();
    } else if (const auto* watchers = std::get_if<rooms::Watchers>(&notice)) {
        s.watchers = int(std::min<std::uint32_t>(watchers->count, 1 << 20));
    } else if (std::holds_alternative<rooms::Ended>(notice) && s.seat == 0) {
        s.ended = true;
        s.paired = false;
    } else if (const auto* ping = std::get_if<rooms::Ping>(&notice)) {
        tell(rooms::Pong{ping->number});
    } else if (const auto* pong = std::get_if<rooms::Pong>(&notice)) {
        measure(pong->number);
    }
}

// The connection dropped under a seated player: the seat is taken back over a new one.
void RoomLink::dropped() {
    State& s = *state_;
    s.socketUp = false;
    s.catchingUp = false;
    if (s.reconnecting) return;
    s.reconnecting = true;
    s.giveUpAt = s.clock() + s.hold;
    s.nextTry = s.clock();
    s.retry = kFirstRetry;
}

void RoomLink::timeBy(Now now) {
    state_->clock = std::move(now);
    state_->pingDue = state_->allowedAt = state_->heardAt = state_->clock();
}

void RoomLink::giveUp() {
    State& s = *state_;
    s.dead = true;
    s.paired = false;
    s.reconnecting = false;
    if (s.socketUp) socket_->close();
    farewell_ = "the connection to the room server " + server_ + " was lost";
}

void RoomLink::tryAgain(int ms) {
    State& s = *state_;
    const auto now = s.clock();
    if (now < s.nextTry) return socket_->pause(std::min(ms, msBetween(now, std::min(s.nextTry, s.giveUpAt))));
    s.nextTry = now + s.retry;
    s.retry = std::min<Clock::duration>(s.retry * 2, kLongestRetry);
    std::unique_ptr<platform::MessageSocket> socket = reconnect_();
    if (!socket) return;
    socket_ = std::move(socket);
    s.socketUp = true;
    s.answerBy = s.clock() + kAnswerWithin;
    s.allowance = kBurst;
    tell(rooms::Rejoin{code_, token_});
}

// A pong came back: the round trip and its variation, smoothed as ENet smooths them.
void RoomLink::measure(std::uint32_t number) {
    State& s = *state_;
    const auto sent = s.pingsOut.find(number);
    if (sent == s.pingsOut.end()) return;
    const double sample = std::chrono::duration<double, std::milli>(s.clock() - sent->second).count();
    s.pingsOut.erase(s.pingsOut.begin(), std::next(sent));
    if (!s.measured) {
        s.measured = true;
        s.roundTrip = sample;
        s.variance = sample / 2;
        return;
    }
    s.variance = s.variance * 7 / 8 + std::abs(sample - s.roundTrip) / 8;
    s.roundTrip = s.roundTrip * 7 / 8 + sample / 8;
}

bool RoomLink::connected(int ms) {
    State& s = *state_;
    const auto end = s.clock() + milliseconds(ms);
    for (bool first = true;; first = false) {
        if (s.paired) return true;
        if (s.dead) {
            // (Paced all the same, as a wait for someone who never comes.)
            socket_->pause(msBetween(s.clock(), end));
            return false;
        }
        if (!first && s.clock() >= end) return false;
        pump(msBetween(s.clock(), end));
    }
}

void RoomLink::send(std::span<const std::uint8_t> bytes) {
    State& s = *state_;
    if (!s.paired || s.seat == 0) return;
    const std::string_view message(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Kept until the log shows it reached the server, which only a drop asks.
    s.sent.emplace_back(message);
    s.sentBytes += message.size();
    while (s.sentBytes > kKeptBytes) {
        s.sentBytes -= s.sent.front().size();
        s.sent.pop_front();
        ++s.ownDropped;
    }
    if (!s.reconnecting) paced(Kind::Binary, message);
}

platform::Link::Arrival RoomLink::receive(int ms) {
    State& s = *state_;
    const auto end = s.clock() + milliseconds(ms);
    for (bool first = true;; first = false) {
        if (!s.datagrams.empty()) {
            Arrival arrival{Arrival::Kind::Datagram, std::move(s.datagrams.front())};
            s.datagrams.pop_front();
            return arrival;
        }
        if (!s.paired) return {Arrival::Kind::Gone, {}};
        if (!first && s.clock() >= end) return {};
        pump(msBetween(s.clock(), end));
    }
}

std::string RoomLink::farewell() const {
    if (farewell_.empty() && state_->notBack) return "the other player did not come back";
    return farewell_;
}

int RoomLink::seat() const { return state_->seat; }
int RoomLink::watchers() const { return state_->watchers; }
bool RoomLink::ended() const { return state_->ended; }

std::optional<platform::Link::Away> RoomLink::away() const {
    const State& s = *state_;
    const auto now = s.clock();
    const auto secondsUntil = [now](Clock::time_point end) { return (msBetween(now, end) + 999) / 1000; };
    if (s.reconnecting) return Away{true, secondsUntil(s.giveUpAt)};
    // (A wait the server never ended is not waited out for ever.)
    if (s.otherBackBy && now < *s.otherBackBy + kOtherSlack) return Away{false, secondsUntil(*s.otherBackBy)};
    return std::nullopt;
}

int RoomLink::silenceLostAfterMs() const {
    return int(std::chrono::duration_cast<milliseconds>(state_->hold + kOtherSlack).count());
}

int RoomLink::roundTripMs() const { return int(std::lround(state_->roundTrip)); }
int RoomLink::roundTripVarianceMs() const { return int(std::lround(state_->variance)); }
std::uint64_t RoomLink::bytesSent() const { return socket_->bytesSent(); }
std::uint64_t RoomLink::bytesReceived() const { return socket_->bytesReceived(); }

void RoomLink::letGo() {
    State& s = *state_;
    if (s.guest || s.seat == 0) {
        // A guest leaves for good; a watcher goes.
        if (!s.dead && s.socketUp && s.guest) tell(rooms::Bye{});
        if (!s.dead) socket_->close();
        s.dead = true;
        s.paired = false;
        return;
    }
    if (s.paired && !s.dead) tell(rooms::LetGo{});
    s.paired = s.notBack = false;
    s.datagrams.clear();
}

}  // namespace session
