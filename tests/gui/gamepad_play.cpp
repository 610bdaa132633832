// Two virtual gamepads play the real game in its window: Start clicks NEXT, they steer both mallets in all eight
// directions (D-pad and stick), leave the mallet still inside the stick's dead zone, let go of
// their keys when pulled out, come back as the same player, score a goal and close the goal
// pause with A. Prints "goal pause" and waits for a line on standard input while the pause is
// shown, so that a script can look at it. Exits 0 when every step held.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sdl/window.h"
#include "screens/game.h"
#include "look/look.h"

namespace {

using platform::sdl::Window;

// A gamepad made of software, mapped as a standard controller.
class VirtualPad {
public:
    VirtualPad() { attach(); }
    void attach() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        d.name = "virtual pad";
        joystick_ = SDL_JoystickOpen(SDL_JoystickAttachVirtualEx(&d));
        if (!joystick_) std::fprintf(stderr, "cannot attach a virtual pad: %s\n", SDL_GetError());
    }
    void detach() {
        SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    void stick(int x, int y) {
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, Sint16(x));
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, Sint16(y));
    }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
    // The D-pad held towards (dx, dy); (0, 0) lets it go.
    void dpad(int dx, int dy) {
        button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, dx < 0);
        button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, dx > 0);
        button(SDL_CONTROLLER_BUTTON_DPAD_UP, dy < 0);
        button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, dy > 0);
    }
    bool attached() const { return joystick_ != nullptr; }

private:
    SDL_Joystick* joystick_ = nullptr;
};

// One step of the play: done() is asked once a pass until it holds, for at most `seconds`.
struct Step {
    std::string what;
    std::function<bool()> done;
    double seconds = 2;
};

// Runs the steps, one look each time the game waits for the window, before the window's wait.
class Player final : public platform::InputSource {
public:
    explicit Player(Window& window) : window_(window) {}
    std::vector<Step> steps;
    std::size_t current = 0;
    bool failed = false;
    std::int64_t now() const { return now_; }

    bool next(platform::Outside& outside) override {
        now_ = outside.now();
        look();
        return window_.next(outside);
    }

private:
    void look() {
        if (current >= steps.size()) {
            std::printf("all %zu steps held\n", steps.size());
            platform::endProgram();
        }
        Step& s = steps[current];
        if (since_ < 0) since_ = now_;
        if (s.done()) {
            ++current;
            since_ = -1;
        } else if (now_ - since_ > std::int64_t(s.seconds * 1000 * platform::kUnitsPerMs)) {
            std::fprintf(stderr, "step %zu failed: %s\n", current + 1, s.what.c_str());
            failed = true;
            platform::endProgram();
        }
    }
    Window& window_;
    std::int64_t now_ = 0;
    std::int64_t since_ = -1;
};

}  // namespace

int main() {
    Window window("Blixo-Blaxo!", look::pictures(), look::faces(), look::kIcon);
    Player player(window);
    platform::Machine machine(player, window);
    Game game;
    match::MatchScreen& m = game.form1;
    VirtualPad pad1, pad2;
    if (!pad1.attached() || !pad2.attached()) return 1;

    auto& steps = player.steps;
    auto once = [&](std::string what, std::function<void()> act) {
        steps.push_back({std::move(what), [act] { act(); return true; }});
    };
    auto waitFor = [&](std::string what, std::function<bool()> cond, double seconds = 2) {
        steps.push_back({std::move(what), std::move(cond), seconds});
    };
    // Lets `ms` milliseconds go by, or fewer when `early` holds.
    auto wait = [&](int ms, std::function<bool()> early) {
        steps.push_back({"waiting", [&player, ms, early, t0 = std::int64_t(-1)]() mutable {
                             if (t0 < 0) t0 = player.now();
                             return early() || player.now() - t0 >= ms * platform::kUnitsPerMs;
                         }, ms / 1000.0 + 1});
    };
    auto never = [] { return false; };
    float startLeft = 0, startTop = 0;

    waitFor("the menu shows", [&] { return game.form4.visible(); }, 20);
    once("Start on the menu clicks NEXT", [&] { pad1.button(SDL_CONTROLLER_BUTTON_START, true); });
    waitFor("the intro opens", [&] { return game.form5.visible(); });
    once("Start let go", [&] { pad1.button(SDL_CONTROLLER_BUTTON_START, false); });
    waitFor("the match screen opens", [&] { return m.visible() && m.running.isTrue(); }, 15);

    // Player 1's stick strikes the puck to the right until a goal opens the pause.
    for (int strike = 0; strike < 12; ++strike) {
        once("stick right", [&] { pad1.stick(32767, 0); });
        wait(400, [&] { return game.form2.visible(); });
        once("stick back", [&] { pad1.stick(0, 0); });
        wait(1500, [&] { return game.form2.visible(); });
    }
    waitFor("the goal pause opens", [&] { return game.form2.visible(); }, 1);
    wait(300, never);  // the pause is drawn
    once("a look at the pause", [] {
        std::puts("goal pause");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
    });
    once("A on player 2's pad", [&] { pad2.button(SDL_CONTROLLER_BUTTON_A, true); });
    waitFor("A closes the goal pause", [&] { return !game.form2.visible(); });
    once("A let go", [&] { pad2.button(SDL_CONTROLLER_BUTTON_A, false); });

    // Each direction of each pad: the player's flag and direction, and his mallet moving that way.
    struct Case {
        int player;
        bool stick;
        int dx, dy;
        const char* direction;
    };
    const Case cases[] = {
        {2, false, -1, 0, "LEFT"}, {2, false, 1, 0, "RIGHT"}, {2, false, 0, -1, "UP"}, {2, false, 0, 1, "DOWN"},
        {2, false, -1, -1, "UL"},  {2, false, 1, 1, "DR"},    {2, false, 1, -1, "UR"}, {2, false, -1, 1, "DL"},
        {1, true, -1, 0, "LEFT"},  {1, true, 1, 0, "RIGHT"},  {1, true, 0, 1, "DOWN"}, {1, true, 0, -1, "UP"},
        {1, true, -1, -1, "UL"},   {1, true, 1, 1, "DR"},     {2, true, -1, 1, "DL"},  {2, true, 1, -1, "UR"},
        {1, false, 1, -1, "UR"},   {1, false, -1, 1, "DL"},
    };
    for (const Case& c : cases) {
        std::string name = "player " + std::to_string(c.player) + (c.stick ? " stick " : " D-pad ") + c.direction;
        VirtualPad& pad = c.player == 1 ? pad1 : pad2;
        platform::Control*& mallet = c.player == 1 ? m.l : m.r;
        once(name, [&, c] {
            startLeft = mallet->Left;
            startTop = mallet->Top;
            // The stick leans a little off the straight line, as a thumb does.
            if (c.stick) pad.stick(c.dx * 26000 + c.dy * 3000, c.dy * 26000 - c.dx * 3000);
            else pad.dpad(c.dx, c.dy);
        });
        waitFor(name + " steers", [&, c] {
            bool run = c.player == 1 ? m.run : m.RUNR;
            const std::string_view dir = platform::wordOf(c.player == 1 ? m.DIR : m.DIR2);
            float mx = mallet->Left - startLeft, my = mallet->Top - startTop;
            auto along = [](float moved, int want) { return want == 0 ? std::fabs(moved) < 1 : moved * float(want) >= 200; };
            return run && dir == c.direction && along(mx, c.dx) && along(my, c.dy);
        });
        once(name + " let go", [&, c] {
            if (c.stick) pad.stick(0, 0);
            else pad.dpad(0, 0);
        });
        waitFor(name + " stops", [&, c] { return !(c.player == 1 ? m.run : m.RUNR); });
    }

    // Inside the dead zone the stick steers nothing.
    once("a light touch", [&] {
        pad1.stick(6000, -6000);
        startLeft = m.l->Left;
    });
    wait(200, never);
    waitFor("the mallet stays", [&] { return !m.run && m.l->Left == startLeft; });

    // A pad pulled out lets go of its key; plugged in again it is player 1's once more.
    once("hold left", [&] { pad1.stick(-32767, 0); });
    waitFor("moving left", [&] { return m.run && m.DIR == platform::Direction::Left; });
    once("pull pad 1 out", [&] { pad1.detach(); });
    waitFor("the mallet stops", [&] { return !m.run; });
    once("plug pad 1 in", [&] { pad1.attach(); });
    wait(200, never);
    once("stick right", [&] { pad1.stick(32767, 0); });
    waitFor("player 1 steers again", [&] { return m.run && m.DIR == platform::Direction::Right && !m.RUNR; });
    once("stick back", [&] { pad1.stick(0, 0); });

    machine.run([&] { game.start(); });
    return player.failed ? 1 : 0;
}
