/*
 * Each call of next looks at the link, renews the notice if needed, then ends the run with knocked
 * set or passes on to the host's own inputs.
 */
#include "play/open_door.h"

#include <chrono>
#include <utility>

#include "platform/screens.h"

namespace play {

namespace {

// Why the guest went is read for this long over the start menu; then only what the host waits for.
constexpr auto kWhyShownFor = std::chrono::seconds(5);

}  // namespace

// first_ is built from the member waiting_, not the moved-from parameter, so waiting_ must stay
// declared before it.
OpenDoor::OpenDoor(platform::InputSource& players, ShowNotice showNotice, Game& game, platform::Link& link,
                   std::string waiting, const std::string& why, bool room)
    : players_(players),
      showNotice_(std::move(showNotice)),
      game_(game),
      link_(link),
      waiting_(std::move(waiting)),
      first_(why.empty() ? waiting_ : why + "\n\n" + waiting_),
      room_(room) {}

bool OpenDoor::next(platform::Outside& outside) {
    const bool onMenu = platform::screens().front() == &game_.form4;
    // Off the menu, a knock in a room ends nothing yet, and a direct link is not even asked.
    const bool knocking = (onMenu || room_) && link_.connected(0);
    if (!link_.farewell().empty() && waiting_ != link_.farewell()) {
        waiting_ = link_.farewell();
        first_.clear();
        // The flipped value makes the branch below run in this same call.
        onMenu_ = !onMenu;  // shown again
    }
    const auto now = std::chrono::steady_clock::now();
    if (onMenu != onMenu_) {
        onMenu_ = onMenu;
        const bool first = onMenu && !first_.empty();
        showNotice_(!onMenu ? "" : first ? std::exchange(first_, "") : waiting_);
        if (first) whyGoes_ = now + kWhyShownFor;
    }
    // If the time runs out off the menu, nothing is shown; the next return there shows waiting_,
    // first_ being spent.
    if (whyGoes_ && now >= *whyGoes_) {
        whyGoes_.reset();
        if (onMenu) showNotice_(waiting_);
    }
    if (onMenu && knocking) {
        knocked = true;
        return false;
    }
    return players_.next(outside);
}

}  // namespace play
