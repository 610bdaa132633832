#include "platform/pads.h"

#include <algorithm>
#include <cmath>

#include "platform/screens.h"

namespace platform {

namespace {

// How far the stick must lean before it steers, so that a worn stick at rest does not.
constexpr double kDeadZone = 0.35;
// A held direction presses again after this long, then at this interval, like a held key.
constexpr std::uint64_t kRepeatDelayMs = 500, kRepeatEveryMs = 40;

}  // namespace

std::array<int, 2> PadPresses::stickStep(double x, double y) {
    if (!(std::hypot(x, y) > kDeadZone)) return {0, 0};
    // Eight directions of 45 degrees each.
    const double sector = std::round(std::atan2(y, x) / (M_PI / 4)) * (M_PI / 4);
    return {int(std::lround(std::cos(sector))), int(std::lround(std::sin(sector)))};
}

void PadPresses::press(int code, bool down) {
    if (code != 0) send_({down ? Input::Kind::KeyDown : Input::Kind::KeyUp, code, {}});
}

void PadPresses::steer(int player, int dx, int dy, std::uint64_t nowMs) {
    Player& p = players_.at(std::size_t(player));
    const Direction now = directionOf(dx, dy);
    if (now == p.direction) return;
    // One direction is held at a time: the old key goes up before the new one goes down, so
    // that the mallet moves the new way exactly as when a player changes keys.
    const Direction before = p.direction;
    p.direction = now;
    p.repeatAt = nowMs + kRepeatDelayMs;
    press(p.keys.key(before), false);
    press(p.keys.key(now), true);
}

void PadPresses::go(int player, bool down) {
    Player& p = players_.at(std::size_t(player));
    p.goHeld = std::max(0, p.goHeld + (down ? 1 : -1));
    press(p.keys.go, down);
}

bool PadPresses::clickStart() {
    Form* f = shownScreens().front();
    Control* c = f && !f->padStart.empty() ? f->find(f->padStart) : nullptr;
    if (!c || !c->Visible) return false;
    send_({Input::Kind::Click, 0, f->name() + "." + c->name});
    return true;
}

void PadPresses::start(int player, bool down) {
    Player& p = players_.at(std::size_t(player));
    if (down) p.startClicked = clickStart();
    if (!p.startClicked)
        go(player, down);
    else if (!down)
        p.startClicked = false;
}

bool PadPresses::tap(int player, float xTwips, float yTwips) {
    const Screens& screens = shownScreens();
    Control* c = screens.controlAt(xTwips, yTwips);
    const bool typing = c && c->kind == Kind::TextBox && !c->locked;
    // A focusable picture (the goal pause's icon) only takes the keys: a tap there is a "go".
    if (c && c->form == screens.front() && (c->onClick || c->kind == Kind::TextBox)) {
        send_({Input::Kind::Click, 0, c->form->name() + "." + c->name});
        return typing;
    }
    go(player, true);
    go(player, false);
    return false;
}

void PadPresses::letGo(int player) {
    Player& p = players_.at(std::size_t(player));
    const Direction held = p.direction;
    const bool goHeld = p.goHeld > 0;
    p = Player{p.keys};
    press(p.keys.key(held), false);
    if (goHeld) press(p.keys.go, false);
}

void PadPresses::repeat(std::uint64_t nowMs) {
    for (Player& p : players_) {
        if (p.direction == Direction::None || nowMs < p.repeatAt) continue;
        p.repeatAt = nowMs + kRepeatEveryMs;
        press(p.keys.key(p.direction), true);
    }
}

int PadPresses::msToRepeat(std::uint64_t nowMs) const {
    int best = -1;
    for (const Player& p : players_)
        if (p.direction != Direction::None) {
            const int ms = p.repeatAt > nowMs ? int(p.repeatAt - nowMs) : 0;
            if (best < 0 || ms < best) best = ms;
        }
    return best;
}

}  // namespace platform
