#pragma once
// What the players' gamepads press, whatever reads the pads (SDL on the desktop, the browser's
// gamepad interface in a page): a pad's direction (eight of them) presses and releases that
// player's direction keys, a held direction repeats as a held key does, and A and Start press
// the player's "go" key; Start on a screen that names a control for it clicks that control
// instead. A pad pulled out releases whatever it held. A touch screen's thumb pads steer the
// same way, and a tap there clicks what answers a click or presses "go".
#include <array>
#include <cstdint>
#include <functional>

#include "platform/machine.h"

namespace platform {

class PadPresses {
public:
    // What the pads press and click goes to `send`, as the keyboard's does.
    explicit PadPresses(std::function<void(Input)> send) : send_(std::move(send)) {}
    void setKeys(int player, const PlayerKeys& keys) { players_.at(std::size_t(player)).keys = keys; }

    // The player's pad now points (dx, dy), each -1, 0 or 1 and y growing downwards, at the
    // real moment nowMs.
    void steer(int player, int dx, int dy, std::uint64_t nowMs);
    // A stick at (x, y), each from -1 to 1, as the step (dx, dy) it leans to: 0, 0 at rest.
    static std::array<int, 2> stickStep(double x, double y);
    void go(int player, bool down);
    void start(int player, bool down);
    // A tap at (xTwips, yTwips) of the screens: a control of the front screen there that answers
    // a click or takes typing is clicked; anywhere else the tap presses and releases the player's
    // "go" key, so that a tap closes the goal pause as Space does. True when it landed on a text
    // box that takes typing (a touch screen then brings up its keyboard).
    bool tap(int player, float xTwips, float yTwips);
    // The player's pad is gone: what it held goes up.
    void letGo(int player);
    // Presses again the directions held long enough, as a keyboard repeats a held key.
    void repeat(std::uint64_t nowMs);
    // Milliseconds until the next repeat, or -1 when no direction is held.
    int msToRepeat(std::uint64_t nowMs) const;

private:
    struct Player {
        PlayerKeys keys;
        Direction direction = Direction::None;
        int goHeld = 0;      // A and Start buttons down
        bool startClicked = false;
        std::uint64_t repeatAt = 0;
    };
    void press(int code, bool down);
    bool clickStart();

    std::function<void(Input)> send_;
    std::array<Player, 2> players_;
};

}  // namespace platform
