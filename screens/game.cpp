#include "screens/game.h"

Game::Game() : form1(*this), form2(*this), form4(*this), form5(*this), form6(*this) {}
