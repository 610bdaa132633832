// blixo-blaxo in a web page: the game on the page's canvas, with the players' keys, pads and
// clicks. The page's address may hand player 2 to the computer: ?computer=easy|normal|hard.
#include <cstdio>
#include <random>

#include "look/look.h"
#include "opponent/opponent.h"
#include "platform/machine.h"
#include "platform/web/page.h"
#include "screens/game.h"

int main() {
    using platform::web::Page;
    try {
        Page page(look::pictures());
        Game game;
        opponent::Seats seats({Game::keysOf(1), Game::keysOf(2)});
        const auto strength = opponent::strengthNamed(Page::addressParameter("computer"));
        platform::Machine machine(page, page);
        machine.run([&] {
            if (strength) {
                game.form4.computerName = "Computer";
                seats.hand(2, *strength, std::random_device{}());
            }
            game.start();
        });
        Page::showEnd();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "blixo-blaxo: %s\n", e.what());
        Page::showEnd(std::string("The game stopped: ") + e.what());
        return 1;
    }
    return 0;
}
