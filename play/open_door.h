#pragma once
// The host's own game after his guest went, in which a new guest may come while the start menu
// is in front (its notice says so then, after why the guest went the first time): the run ends
// when one knocks. Why the guest went is shown a few seconds, then only what the host waits for.
// A room is looked at all along, so that its server hears from the host; one
// whose server went says why in place of waiting. For the desktop's window and the page alike.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/link.h"
#include "platform/machine.h"
#include "screens/game.h"

namespace play {

class OpenDoor final : public platform::InputSource {
public:
    // `players`: the host's own inputs; `showNotice`: a notice over the game, "" none.
    using ShowNotice = std::function<void(const std::string&)>;
    OpenDoor(platform::InputSource& players, ShowNotice showNotice, Game& game, platform::Link& link,
             std::string waiting, const std::string& why, bool room);
    bool next(platform::Outside& outside) override;
    bool knocked = false;

private:
    platform::InputSource& players_;
    ShowNotice showNotice_;
    Game& game_;
    platform::Link& link_;
    std::string waiting_, first_;
    bool room_;
    bool onMenu_ = false;
    std::optional<std::chrono::steady_clock::time_point> whyGoes_;  // when why the guest went is no longer shown
};

}  // namespace play
