#include "screens/game.h"

#include "platform/machine.h"

Game::Game() : form1(*this), form2(form1), form4(*this), form5(*this), form6(*this) {}

void Game::start() {
    // A player's gamepad presses his own direction keys; A and Start close the goal pause.
    for (int player = 1; player <= 2; ++player) platform::machine().setPadKeys(player - 1, keysOf(player));
    form4.load();
}

const std::vector<platform::Form*>& Game::stack() {
    static const std::vector<platform::Form*> none;
    for (platform::Form* f : forms())
        if (const platform::Screens* s = f->loadedOn()) return s->order();
    return none;
}

void Game::matchOver(const platform::Value& score1, double score2) {
    handOver.gscore1 = score1;
    handOver.gscore2 = platform::Value::number(score2);
    form6.load();
    form6.show();
}
