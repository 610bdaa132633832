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

// The direction key index of a step (dx, dy): up, down, left, right, up-left, up-right,
// down-left, down-right; -1 for none.
int directionOf(int dx, int dy) {
    static constexpr int kByStep[3][3] = {{4, 0, 5}, {2, -1, 3}, {6, 1, 7}};
    return kByStep[std::clamp(dy, -1, 1) + 1][std::clamp(dx, -1, 1) + 1];
}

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
    const int now = directionOf(dx, dy);
    if (now == p.direction) return;
    // One direction is held at a time: the old key goes up before the new one goes down, so
    // that the mallet moves the new way exactly as when a player changes keys.
    const int before = p.direction;
    p.direction = now;
    p.repeatAt = nowMs + kRepeatDelayMs;
    if (before >= 0) press(p.keys.directions[std::size_t(before)], false);
    if (now >= 0) press(p.keys.directions[std::size_t(now)], true);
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

void PadPresses::letGo(int player) {
    Player& p = players_.at(std::size_t(player));
    const int held = p.direction;
    const bool goHeld = p.goHeld > 0;
    p = Player{p.keys};
    if (held >= 0) press(p.keys.directions[std::size_t(held)], false);
    if (goHeld) press(p.keys.go, false);
}

void PadPresses::repeat(std::uint64_t nowMs) {
    for (Player& p : players_) {
        if (p.direction < 0 || nowMs < p.repeatAt) continue;
        p.repeatAt = nowMs + kRepeatEveryMs;
        press(p.keys.directions[std::size_t(p.direction)], true);
    }
}

int PadPresses::msToRepeat(std::uint64_t nowMs) const {
    int best = -1;
    for (const Player& p : players_)
        if (p.direction >= 0) {
            const int ms = p.repeatAt > nowMs ? int(p.repeatAt - nowMs) : 0;
            if (best < 0 || ms < best) best = ms;
        }
    return best;
}

}  // namespace platform
