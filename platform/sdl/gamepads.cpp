/*
 * Feeds SDL controller events into the object that turns pad states into key presses. Each pad
 * sits in one of two slots, and the slot's position is the player number. Events find their slot
 * by joystick instance id, and both D-pad and stick movement end in one steering step that reads
 * the pad's current state. The caller must also call the repeat function regularly, since held
 * directions send no new events.
 */
#include "platform/sdl/gamepads.h"

#include <SDL.h>



namespace platform::sdl {

Gamepads::Gamepads(std::function<void(Input)> send) : presses_(std::move(send)) {
    // Without a controller subsystem the keyboard alone steers, as always.
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// Controllers are closed before their subsystem stops, and the subsystem is stopped only if it
// started.
Gamepads::~Gamepads() {
    for (Pad& p : pads_)
        if (p.controller) SDL_GameControllerClose(p.controller);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

Gamepads::Pad* Gamepads::padOf(SDL_JoystickID id) {
    for (Pad& p : pads_)
        if (p.controller && p.id == id) return &p;
    return nullptr;
}

// SDL announces a new controller by device index but names it by instance id afterwards, so the id
// is looked up to skip a pad already held. The first free slot is taken: if player 1's pad leaves,
// the next one connected becomes player 1's. With both slots full the pad is ignored.
void Gamepads::connect(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex) || padOf(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
    for (Pad& p : pads_) {
        if (p.controller) continue;
        p = Pad{};
        p.controller = SDL_GameControllerOpen(deviceIndex);
        if (p.controller) p.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p.controller));
        return;
    }
}

void Gamepads::disconnect(Pad& pad) {
    SDL_GameControllerClose(pad.controller);
    pad = Pad{};
    // The player number comes from the slot's address, so it still holds after the slot is
    // cleared.
    presses_.letGo(player(pad));
}

void Gamepads::steer(Pad& pad) {
    auto button = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad.controller, b) ? 1 : 0; };
    // Opposite buttons cancel out: right and left together give 1 - 1 = 0.
    int dx = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    int dy = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) - button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    // The stick counts only while the D-pad gives no direction, so a slightly off-centre stick
    // cannot disturb it.
    if (dx == 0 && dy == 0) {
        auto axis = [&](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(pad.controller, a) / 32767.0; };
        const auto step = PadPresses::stickStep(axis(SDL_CONTROLLER_AXIS_LEFTX), axis(SDL_CONTROLLER_AXIS_LEFTY));
        dx = step[0];
        dy = step[1];
    }
    presses_.steer(player(pad), dx, dy, SDL_GetTicks64());
}

bool Gamepads::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: connect(e.cdevice.which); return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (Pad* p = padOf(e.cdevice.which)) disconnect(*p);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        Pad* p = padOf(e.cbutton.which);
        // A controller without a slot still has its events taken, but they do nothing.
        if (!p) return true;
        bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_START: presses_.start(player(*p), down); break;
        case SDL_CONTROLLER_BUTTON_A: presses_.go(player(*p), down); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: steer(*p); break;
        default: break;
        }
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (Pad* p = padOf(e.caxis.which);
            p && (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY))
            steer(*p);
        return true;
    default: return false;
    }
}

void Gamepads::repeat() { presses_.repeat(SDL_GetTicks64()); }

int Gamepads::msToRepeat() const { return presses_.msToRepeat(SDL_GetTicks64()); }

}  // namespace platform::sdl
