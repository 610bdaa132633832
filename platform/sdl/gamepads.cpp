#include "platform/sdl/gamepads.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/screens.h"

namespace platform::sdl {

namespace {

// How far the stick must lean before it steers, so that a worn stick at rest does not.
constexpr double kDeadZone = 0.35;
// A held direction presses again after this long, then at this interval, like a held key.
constexpr std::uint64_t kRepeatDelayMs = 500, kRepeatEveryMs = 40;

// The direction key index of a step (dx, dy), y growing downwards: up, down, left, right,
// up-left, up-right, down-left, down-right; -1 for none.
int directionOf(int dx, int dy) {
    static constexpr int kByStep[3][3] = {{4, 0, 5}, {2, -1, 3}, {6, 1, 7}};
    return kByStep[dy + 1][dx + 1];
}

}  // namespace

Gamepads::Gamepads(std::function<void(Input)> send) : send_(std::move(send)) {
    // Without a controller subsystem the keyboard alone steers, as always.
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
    for (Pad& p : pads_)
        if (p.controller) SDL_GameControllerClose(p.controller);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void Gamepads::press(int code, bool down) {
    if (code != 0) send_({down ? Input::Kind::KeyDown : Input::Kind::KeyUp, code, {}});
}

Gamepads::Pad* Gamepads::padOf(SDL_JoystickID id) {
    for (Pad& p : pads_)
        if (p.controller && p.id == id) return &p;
    return nullptr;
}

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
    const PlayerKeys& keys = keys_[std::size_t(player(pad))];
    int held = pad.direction;
    bool goHeld = pad.goHeld > 0;
    SDL_GameControllerClose(pad.controller);
    pad = Pad{};
    if (held >= 0) press(keys.directions[std::size_t(held)], false);
    if (goHeld) press(keys.go, false);
}

void Gamepads::steer(Pad& pad) {
    auto button = [&](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad.controller, b) ? 1 : 0; };
    int dx = button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) - button(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    int dy = button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) - button(SDL_CONTROLLER_BUTTON_DPAD_UP);
    if (dx == 0 && dy == 0) {
        // The stick read as eight directions of 45 degrees each.
        double x = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0;
        double y = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0;
        if (std::hypot(x, y) > kDeadZone) {
            double sector = std::round(std::atan2(y, x) / (M_PI / 4)) * (M_PI / 4);
            dx = int(std::lround(std::cos(sector)));
            dy = int(std::lround(std::sin(sector)));
        }
    }
    int now = directionOf(dx, dy);
    if (now == pad.direction) return;
    // One direction is held at a time: the old key goes up before the new one goes down, so
    // that the mallet moves the new way exactly as when a player changes keys.
    const PlayerKeys& keys = keys_[std::size_t(player(pad))];
    int before = pad.direction;
    pad.direction = now;
    pad.repeatAt = SDL_GetTicks64() + kRepeatDelayMs;
    if (before >= 0) press(keys.directions[std::size_t(before)], false);
    if (now >= 0) press(keys.directions[std::size_t(now)], true);
}

void Gamepads::go(Pad& pad, bool down) {
    pad.goHeld = std::max(0, pad.goHeld + (down ? 1 : -1));
    press(keys_[std::size_t(player(pad))].go, down);
}

bool Gamepads::clickStart() {
    Form* f = Screens::get().front();
    Control* c = f && !f->padStart.empty() ? f->find(f->padStart) : nullptr;
    if (!c || !c->Visible) return false;
    send_({Input::Kind::Click, 0, f->name() + "." + c->name});
    return true;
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
        if (!p) return true;
        bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_START:
            if (down) p->startClicked = clickStart();
            if (!p->startClicked)
                go(*p, down);
            else if (!down)
                p->startClicked = false;
            break;
        case SDL_CONTROLLER_BUTTON_A: go(*p, down); break;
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

void Gamepads::repeat() {
    std::uint64_t now = SDL_GetTicks64();
    for (Pad& p : pads_) {
        if (!p.controller || p.direction < 0 || now < p.repeatAt) continue;
        p.repeatAt = now + kRepeatEveryMs;
        press(keys_[std::size_t(player(p))].directions[std::size_t(p.direction)], true);
    }
}

int Gamepads::msToRepeat() const {
    std::uint64_t now = SDL_GetTicks64();
    int best = -1;
    for (const Pad& p : pads_)
        if (p.controller && p.direction >= 0) {
            int ms = p.repeatAt > now ? int(p.repeatAt - now) : 0;
            if (best < 0 || ms < best) best = ms;
        }
    return best;
}

}  // namespace platform::sdl
