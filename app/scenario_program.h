#pragma once
// Ties the game to the scenario driver: the screens, hand-over variables, start and steps
// that a script sees.
#include "platform/headless/headless.h"
#include "screens/game.h"

platform::headless::Program scriptProgram(Game& game);
