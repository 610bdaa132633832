#pragma once
// Up to two game controllers, one a player: the first connected is player 1's, the second
// player 2's; pads come and go while the game runs. The D-pad and the left stick steer, A and
// Start go (what they press: platform/pads.h). Mappings come from SDL's database and
// SDL_GAMECONTROLLERCONFIG.
#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <array>
#include <cstdint>
#include <functional>

#include "platform/pads.h"

namespace platform::sdl {

class Gamepads {
public:
    // What the pads press and click goes to `send`, as the keyboard's does.
    explicit Gamepads(std::function<void(Input)> send);
    ~Gamepads();
    void setKeys(int player, const PlayerKeys& keys) { presses_.setKeys(player, keys); }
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
    };
    Pad* padOf(SDL_JoystickID id);
    void connect(int deviceIndex);
    void disconnect(Pad& pad);
    void steer(Pad& pad);
    int player(const Pad& pad) const { return int(&pad - pads_.data()); }

    PadPresses presses_;
    bool started_ = false;
    std::array<Pad, 2> pads_;
};

}  // namespace platform::sdl
