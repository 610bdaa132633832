// blixo-blaxo: the game in its full-screen window.
#include <cstdio>
#include <random>

#include "app/command_line.h"
#include "opponent/opponent.h"
#include "platform/machine.h"
#include "platform/sdl/window.h"
#include "screens/game.h"
#include "look/look.h"

int main(int argc, char** argv) {
    CommandLine cl = parseCommandLine({argv + 1, argv + argc}, BLIXO_VERSION);
    if (cl.exitStatus) {
        std::fputs(cl.message.c_str(), cl.toStderr ? stderr : stdout);
        return *cl.exitStatus;
    }
    try {
        platform::sdl::Window window("Blixo-Blaxo!", look::pictures(), look::faces(), look::kIcon,
                                     {cl.options.scale, cl.options.window});
        platform::Machine machine(window, window);
        platform::setBackend(&machine);
        Game game;
        opponent::Seats seats({Game::keysOf(1), Game::keysOf(2)});
        machine.run([&] {
            if (auto strength = opponent::strengthNamed(cl.options.computer)) {
                game.form4.computerName = "Computer";
                seats.hand(2, *strength, std::random_device{}());
            }
            game.start();
        });
    } catch (const platform::sdl::Fatal& e) {
        std::fprintf(stderr, "blixo-blaxo: %s\n", e.what());
        return 1;
    }
    return 0;
}
