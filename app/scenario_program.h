#pragma once
// Ties the game to the scenario driver: the screens, hand-over variables, start and steps
// that a script sees, recordings of its runs and their replays, and the driver's command line.
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/headless/script_runner.h"
#include "screens/game.h"

platform::headless::Program scriptProgram(Game& game);

// Opens a script named on the driver's command line; false (and its error line) when it cannot
// be read.
bool openScript(const std::string& path, std::ifstream& file, std::ostream& err);

// Runs the game under `script` as the driver does and records the run into `recording`;
// returns the exit status.
int recordScript(std::istream& script, std::ostream& recording, std::ostream& out, std::ostream& err);
// Replays `recording` (named `name` in errors) as fast as it can; returns the exit status
// (0 agrees, 1 differs, 2 a bad file). A run whose virtual time would pass the limit ends there.
int replayRecording(std::istream& recording, const std::string& name, std::ostream& out, std::ostream& err,
                    std::int64_t virtualTimeLimitMs = INT64_MAX / platform::kUnitsPerMs);

// blixo-scenario [FILE] | --record RECORDING [FILE] | --replay RECORDING [--update]: runs the
// game under the script in FILE (or in `in` when it is left out), or replays a recording (and
// writes it anew for the game as it now is); returns the exit status.
int runScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
