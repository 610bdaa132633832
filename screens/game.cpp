#include "screens/game.h"

#include "platform/platform.h"

Game::Game() : form1(*this), form2(*this), form4(*this), form5(*this), form6(*this) {}

void Game::start() {
    // A player's gamepad presses his own direction keys; A and Start close the goal pause.
    for (int player = 0; player < 2; ++player) platform::backend().setPadKeys(player, match::MatchScreen::padKeys(player == 1));
    form4.load();
}
