#include "session/room_link.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <thread>
#include <vector>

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
// The server takes 100 messages a second from a player, with bursts of 200, and closes the
// connection of one who sends more. The link keeps well inside that, so that the driver, which
// plays as fast as it can, is never cut off; a match in real time sends about 32 a second.
constexpr double kMessagesPerSecond = 95, kBurst = 100;

int msUntil(Clock::time_point end) {
    return int(std::max<long long>(0, std::chrono::duration_cast<milliseconds>(end - Clock::now()).count()));
}

}  // namespace

struct RoomLink::State {
    bool entered = false;  // the room answered: opened, or the seat taken
    bool paired = false;
    bool dead = false;  // the socket closed, or the server refused
    bool guest = false;
    std::deque<std::vector<std::uint8_t>> datagrams;  // the other player's, not yet received
    std::uint32_t nextPing = 0;
    Clock::time_point pingDue = Clock::now();
    std::map<std::uint32_t, Clock::time_point> pingsOut;
    bool measured = false;
    double roundTrip = 0, variance = 0;
    double allowance = kBurst;  // messages that may go at once
    Clock::time_point allowedAt = Clock::now();
};

RoomLink::RoomLink(std::unique_ptr<platform::MessageSocket> socket, std::string server)
    : socket_(std::move(socket)), server_(std::move(server)), state_(std::make_unique<State>()) {}

RoomLink::~RoomLink() {
    if (!state_->dead) socket_->close();
}

// Sends a message once the server's rate allows it.
void RoomLink::paced(platform::MessageSocket::Message::Kind kind, std::string_view bytes) {
    State& s = *state_;
    auto refill = [&s] {
        const auto now = Clock::now();
        s.allowance = std::min(
            kBurst, s.allowance + std::chrono::duration<double>(now - s.allowedAt).count() * kMessagesPerSecond);
        s.allowedAt = now;
    };
    refill();
    if (s.allowance < 1) {
        std::this_thread::sleep_for(std::chrono::duration<double>((1 - s.allowance) / kMessagesPerSecond));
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

RoomLink::Entry RoomLink::enter(std::unique_ptr<RoomLink> link, const KeepWaiting& keepWaiting) {
    State& s = *link->state_;
    while (!s.entered && !s.dead && keepWaiting()) link->pump(int(kStep.count()));
    if (s.entered) return link;
    return link->farewell_;  // "" when waiting gave up first
}

// Takes in what the socket holds, waiting up to `ms` for it; sends a ping when one is due.
void RoomLink::pump(int ms) {
    State& s = *state_;
    if (s.dead) return;
    if (s.entered && Clock::now() >= s.pingDue) {
        s.pingDue = Clock::now() + kPingEvery;
        s.pingsOut[s.nextPing] = Clock::now();
        if (s.pingsOut.size() > kPingsKept) s.pingsOut.erase(s.pingsOut.begin());
        tell(rooms::Ping{s.nextPing++});
    }
    const platform::MessageSocket::Message message =
        socket_->receive(s.entered ? std::min(ms, msUntil(s.pingDue)) : ms);
    switch (message.kind) {
    case Kind::Nothing: return;
    case Kind::Closed:
        s.dead = true;
        s.paired = false;
        if (farewell_.empty()) farewell_ = socket_->closedWhy();
        if (farewell_.empty()) farewell_ = "the room server " + server_ + " closed the connection";
        return;
    case Kind::Binary:
        // What the other player sent; anything before the pairing is a former guest's.
        if (s.paired) s.datagrams.emplace_back(message.bytes.begin(), message.bytes.end());
        return;
    case Kind::Text: break;
    }
    const std::optional<rooms::Notice> notice = rooms::readNotice(message.bytes);
    if (!notice) return;
    if (const auto* opened = std::get_if<rooms::Opened>(&*notice); opened && !s.entered && !s.guest) {
        code_ = opened->code;
        token_ = opened->token;
        s.entered = true;
    } else if (const auto* seated = std::get_if<rooms::Seated>(&*notice); seated && !s.entered && s.guest) {
        token_ = seated->token;
        s.entered = true;
    } else if (std::holds_alternative<rooms::Paired>(*notice) && s.entered) {
        // A new other player: what was measured of the last one no longer holds.
        s.paired = true;
        s.datagrams.clear();
        s.pingsOut.clear();
        s.measured = false;
        s.roundTrip = s.variance = 0;
        s.pingDue = Clock::now();
    } else if (std::holds_alternative<rooms::Parted>(*notice)) {
        s.paired = false;
    } else if (const auto* refused = std::get_if<rooms::Refused>(&*notice)) {
        farewell_ = rooms::describe(*refused, server_);
        s.dead = true;
        s.paired = false;
        socket_->close();
    } else if (const auto* ping = std::get_if<rooms::Ping>(&*notice)) {
        tell(rooms::Pong{ping->number});
    } else if (const auto* pong = std::get_if<rooms::Pong>(&*notice)) {
        measure(pong->number);
    }
}

// A pong came back: the round trip and its variation, smoothed as ENet smooths them.
void RoomLink::measure(std::uint32_t number) {
    State& s = *state_;
    const auto sent = s.pingsOut.find(number);
    if (sent == s.pingsOut.end()) return;
    const double sample = std::chrono::duration<double, std::milli>(Clock::now() - sent->second).count();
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
    const auto end = Clock::now() + milliseconds(ms);
    for (bool first = true;; first = false) {
        if (s.paired) return true;
        if (s.dead) {
            // (Paced all the same, as a wait for someone who never comes.)
            std::this_thread::sleep_until(end);
            return false;
        }
        if (!first && Clock::now() >= end) return false;
        pump(msUntil(end));
    }
}

void RoomLink::send(std::span<const std::uint8_t> bytes) {
    if (!state_->paired) return;
    paced(Kind::Binary, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

platform::Link::Arrival RoomLink::receive(int ms) {
    State& s = *state_;
    const auto end = Clock::now() + milliseconds(ms);
    for (bool first = true;; first = false) {
        if (!s.datagrams.empty()) {
            Arrival arrival{Arrival::Kind::Datagram, std::move(s.datagrams.front())};
            s.datagrams.pop_front();
            return arrival;
        }
        if (!s.paired) return {Arrival::Kind::Gone, {}};
        if (!first && Clock::now() >= end) return {};
        pump(msUntil(end));
    }
}

int RoomLink::roundTripMs() const { return int(std::lround(state_->roundTrip)); }
int RoomLink::roundTripVarianceMs() const { return int(std::lround(state_->variance)); }
std::uint64_t RoomLink::bytesSent() const { return socket_->bytesSent(); }
std::uint64_t RoomLink::bytesReceived() const { return socket_->bytesReceived(); }

void RoomLink::letGo() {
    State& s = *state_;
    if (s.guest) {
        if (!s.dead) socket_->close();
        s.dead = true;
        s.paired = false;
        return;
    }
    if (s.paired && !s.dead) tell(rooms::LetGo{});
    s.paired = false;
    s.datagrams.clear();
}

}  // namespace session
