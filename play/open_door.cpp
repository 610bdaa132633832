#include "play/open_door.h"

#include <utility>

#include "platform/screens.h"

namespace play {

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
    const bool knocking = (onMenu || room_) && link_.connected(0);
    if (!link_.farewell().empty() && waiting_ != link_.farewell()) {
        waiting_ = link_.farewell();
        first_.clear();
        onMenu_ = !onMenu;  // shown again
    }
    if (onMenu != onMenu_) {
        onMenu_ = onMenu;
        showNotice_(!onMenu ? "" : first_.empty() ? waiting_ : std::exchange(first_, ""));
    }
    if (onMenu && knocking) {
        knocked = true;
        return false;
    }
    return players_.next(outside);
}

}  // namespace play
