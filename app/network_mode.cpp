#include "app/network_mode.h"

#include <future>
#include <thread>

#include "platform/net/enet_link.h"
#include "platform/net/websocket.h"
#include "session/room_link.h"

namespace {

const session::Identity kOurs = ourIdentity();
// The room server answers the connection within this long, or it is taken for unreachable.
constexpr auto kReachServerWithin = std::chrono::seconds(10);
constexpr auto kRetryWithin = std::chrono::seconds(2);

// New connections to the room server for a link taking its seat back, each made aside (a
// connection that never answers takes its whole time) so that the window, or the driver, goes
// on meanwhile.
class Connecting {
public:
    explicit Connecting(platform::net::WebSocketPlace where) : where_(std::move(where)) {}
    Connecting(const Connecting&) = delete;
    Connecting& operator=(const Connecting&) = delete;
    // (A try under way when the link goes ends within its time.)
    ~Connecting() {
        if (trying_.joinable()) trying_.join();
    }
    // The connection, once one is up; nothing while a try is under way, or when it failed.
    std::unique_ptr<platform::MessageSocket> next() {
        // (A try that failed meanwhile is followed by the next at once.)
        if (trying_.joinable() && result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            trying_.join();
            if (auto socket = result_.get()) return socket;
        }
        if (!trying_.joinable()) {
            done_ = std::promise<std::unique_ptr<platform::MessageSocket>>();
            result_ = done_.get_future();
            trying_ = std::thread([this] {
                try {
                    done_.set_value(platform::net::connectWebSocket(where_, kRetryWithin));
                } catch (...) {
                    done_.set_value(nullptr);  // (not up: tried again later)
                }
            });
        }
        // (A server close by answers within the moment: its connection is taken at once.)
        if (result_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) return nullptr;
        trying_.join();
        return result_.get();
    }

private:
    const platform::net::WebSocketPlace where_;
    std::promise<std::unique_ptr<platform::MessageSocket>> done_;
    std::future<std::unique_ptr<platform::MessageSocket>> result_;
    std::thread trying_;
};

// Meets the other player in a room: opens it and waits for a guest, or takes its guest's seat.
std::variant<Meeting, std::string> meetOnline(const Place& place, std::uint32_t timeOfDay, const MeetingView& view) {
    auto server = roomServer(place.server);
    if (const auto* why = std::get_if<std::string>(&server)) return *why;
    const rooms::ServerAddress& address = std::get<rooms::ServerAddress>(server);
    const platform::net::WebSocketPlace where{address.host, address.port, address.secure, address.target(place.room),
                                              address.url()};
    auto socket = platform::net::connectWebSocket(where, kReachServerWithin);
    std::optional<rooms::Refusal> refused;
    auto entry =
        place.watching ? session::RoomLink::watch(std::move(socket), address.url(), place.room, view.keepWaiting)
        : !place.token.empty() ? session::RoomLink::rejoin(std::move(socket), address.url(), place.room, place.token,
                                                           view.keepWaiting, &refused)
        : place.room.empty()   ? session::RoomLink::open(std::move(socket), address.url(), view.keepWaiting)
                             : session::RoomLink::join(std::move(socket), address.url(), place.room, view.keepWaiting);
    if (auto* why = std::get_if<std::string>(&entry)) {
        if (refused && view.refusedBack) view.refusedBack(*refused);
        return why->empty() ? "the room server " + address.url() + " did not answer in time" : *why;
    }
    std::unique_ptr<session::RoomLink> link = std::move(std::get<std::unique_ptr<session::RoomLink>>(entry));
    // After a drop the seat is taken back over a new connection, tried for a moment at a time.
    link->reconnectWith([connecting = std::make_shared<Connecting>(where)] { return connecting->next(); });
    if (view.entered) view.entered(link->code(), link->token());
    const std::string code = link->code();
    if (place.watching || !place.token.empty()) {
        session::MatchLog history = link->takeLog();
        const std::optional<session::wire::Welcome> welcome = session::welcomeOf(history);
        if (!welcome) return "the match in room " + code + " has not begun yet: try again once it has";
        const int seat = place.watching ? session::kWatching : link->seat();
        return Meeting{std::move(link), seat, *welcome, code, std::move(history)};
    }
    if (place.room.empty()) {
        Meeting meeting;
        meeting.room = code;
        meeting.link = std::move(link);
        if (!welcomeNext(meeting, timeOfDay, view)) return meeting.link->farewell();
        return meeting;
    }
    auto answer = session::joinHost(*link, kOurs, view.keepWaiting);
    if (const auto* refuse = std::get_if<session::wire::Refuse>(&answer)) return "the host refused: " + refuse->reason;
    if (const auto* welcome = std::get_if<session::wire::Welcome>(&answer))
        return Meeting{std::move(link), session::kGuestSeat, *welcome, code, {}};
    if (!link->farewell().empty()) return link->farewell();
    return "the host of room " + code + " did not answer: ask him to open a new room";
}

}  // namespace

std::variant<rooms::ServerAddress, std::string> roomServer(const std::string& named) {
    const std::string url = named.empty() ? std::string(BLIXO_DEFAULT_SERVER) : named;
    if (url.empty()) return std::string("no room server named: give one with --server=ws://HOST:PORT (or wss://)");
    std::string why;
    if (auto address = rooms::readServerAddress(url, &why)) return *address;
    return "bad room server '" + url + "': " + why;
}

std::variant<Meeting, std::string> meet(const Place& place, std::uint32_t timeOfDay, const MeetingView& view) {
    try {
        if (place.online) return meetOnline(place, timeOfDay, view);
        if (place.hosting) {
            auto link = platform::net::EnetLink::host(place.port);
            link->refuseOthersWith(session::wire::encode(session::matchInProgress()));
            Meeting meeting{std::move(link), session::kHostSeat, {}, "", {}};
            if (!welcomeNext(meeting, timeOfDay, view)) return std::string();
            return meeting;
        }
        auto link = platform::net::EnetLink::join(place.host, place.port);
        auto answer = session::joinHost(*link, kOurs, view.keepWaiting);
        if (const auto* refuse = std::get_if<session::wire::Refuse>(&answer))
            return "the host refused: " + refuse->reason;
        if (const auto* welcome = std::get_if<session::wire::Welcome>(&answer))
            return Meeting{std::move(link), session::kGuestSeat, *welcome, "", {}};
        return "cannot reach the host " + place.host + ":" + std::to_string(place.port) +
               ": check its address, and that it forwards UDP port " + std::to_string(place.port);
    } catch (const platform::net::NetError& e) {
        return std::string(e.what());
    }
}

bool welcomeNext(Meeting& hosting, std::uint32_t timeOfDay, const MeetingView& view) {
    // (A room whose server went, saying why, brings no guest.)
    platform::Link& link = *hosting.link;
    const session::KeepWaiting keepWaiting = [&link, &view] { return link.farewell().empty() && view.keepWaiting(); };
    auto welcome = session::welcomeGuest(link, kOurs, timeOfDay, keepWaiting, view.guestRefused);
    if (welcome) hosting.welcome = *welcome;
    return welcome.has_value();
}
