#pragma once
// Up to two game controllers, one a player: the first connected is player 1's, the second
// player 2's; pads come and go while the game runs. The D-pad and the left stick (eight
// directions) press and release that player's direction keys, a held direction repeats as a
// held key does, and A and Start press the player's "go" key; Start on a screen that names a
// control for it clicks that control instead. A pad pulled out releases whatever it held.
// Mappings come from SDL's database and SDL_GAMECONTROLLERCONFIG.
#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <array>
#include <cstdint>
#include <functional>

#include "platform/machine.h"

namespace platform::sdl {

class Gamepads {
public:
    // What the pads press and click goes to `send`, as the keyboard's does.
    explicit Gamepads(std::function<void(Input)> send);
    ~Gamepads();
    void setKeys(int player, const PlayerKeys& keys) { keys_.at(std::size_t(player)) = keys; }
    // Takes a controller event; false for any other event.
    bool handle(const SDL_Event& e);
    // Presses again the directions held long enough, as a keyboard repeats a held key.
    void repeat();
    // Milliseconds until the next repeat, or -1 when no direction is held.
    int msToRepeat() const;

private:
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        int direction = -1;  // index into the player's direction keys, or -1
        int goHeld = 0;      // A and Start buttons down
        bool startClicked = false;
        std::uint64_t repeatAt = 0;
    };
    Pad* padOf(SDL_JoystickID id);
    void connect(int deviceIndex);
    void disconnect(Pad& pad);
    void steer(Pad& pad);
    void go(Pad& pad, bool down);
    // Start on a screen with a control for it (NEXT, PLAY) clicks that control.
    bool clickStart();
    int player(const Pad& pad) const { return int(&pad - pads_.data()); }
    // A key of a pad goes down or up; 0 is a key the game gave the pad none for.
    void press(int code, bool down);

    std::function<void(Input)> send_;
    bool started_ = false;
    std::array<Pad, 2> pads_;
    std::array<PlayerKeys, 2> keys_{};
};

}  // namespace platform::sdl
