#pragma once
// Ties the game to the scenario driver: the screens, hand-over variables, start and steps
// that a script sees, and the driver's command line.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/headless/script_runner.h"
#include "screens/game.h"

platform::headless::Program scriptProgram(Game& game);

// blixo-scenario [FILE]: runs the game under the script in FILE, or in `in` when it is left
// out; returns the exit status.
int runScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
