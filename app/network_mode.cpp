#include "app/network_mode.h"

#include "platform/net/enet_link.h"

namespace {

const session::Identity kOurs = ourIdentity();

}  // namespace

std::variant<Meeting, std::string> meet(const Place& place, std::uint32_t timeOfDay, const MeetingView& view) {
    try {
        if (place.hosting) {
            auto link = platform::net::EnetLink::host(place.port);
            link->refuseOthersWith(session::wire::encode(session::matchInProgress()));
            Meeting meeting{std::move(link), session::kHostSeat, {}};
            if (!welcomeNext(meeting, timeOfDay, view)) return std::string();
            return meeting;
        }
        auto link = platform::net::EnetLink::join(place.host, place.port);
        auto answer = session::joinHost(*link, kOurs, view.keepWaiting);
        if (const auto* refuse = std::get_if<session::wire::Refuse>(&answer))
            return "the host refused: " + refuse->reason;
        if (const auto* welcome = std::get_if<session::wire::Welcome>(&answer))
            return Meeting{std::move(link), session::kGuestSeat, *welcome};
        return "cannot reach the host " + place.host + ":" + std::to_string(place.port) +
               ": check its address, and that it forwards UDP port " + std::to_string(place.port);
    } catch (const platform::net::NetError& e) {
        return std::string(e.what());
    }
}

bool welcomeNext(Meeting& hosting, std::uint32_t timeOfDay, const MeetingView& view) {
    auto welcome = session::welcomeGuest(*hosting.link, kOurs, timeOfDay, view.keepWaiting, view.guestRefused);
    if (welcome) hosting.welcome = *welcome;
    return welcome.has_value();
}
