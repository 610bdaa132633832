#pragma once
// What recordings know of the game, for the game and the scenario driver alike: the digest of
// its state, the summary a replay ends with, and the computer's seats a replay hands players to.
#include <cstdint>
#include <functional>
#include <string>

#include "screens/game.h"
#include "session/format.h"
#include "session/replay.h"

// The game's digest (rules/digest.h) as recordings take it.
session::Digest digestOf(Game& game);
// Hands a player to the computer at a strength ("" the usual one) with a seed, or gives him
// back ("off"); whether a strength is a word the game knows.
using ComputerHand = std::function<void(int player, const std::string& strength, std::uint64_t seed)>;
ComputerHand computerSeats();
bool knowsStrength(const std::string& strength);
// The game as a replay sees it: its version and rules, its digest, its computer.
session::Replay::Program replayingProgram(Game& game, const std::string& version);
// A recording made with the game's --computer option: the start menu names the computer.
void nameTheComputer(Game& game, const session::Header& header);
// The last line of a replay that is not a bad file: "replay: agrees over N passes, score A-B"
// (player 1's goals first, as the results screen has them)
// (", cut short" when the recording lacks its end) or "replay: differs at pass N: ...".
std::string replaySummary(const session::Replay::Verdict& verdict, long long passes, Game& game);
