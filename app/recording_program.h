#pragma once
// What recordings know of the game, for the game and the scenario driver alike: the digest of
// its state and the summary a replay ends with.
#include <string>

#include "screens/game.h"
#include "session/format.h"
#include "session/replay.h"

// score=A-B (the match in play, else the last match's), puck=LEFT,TOP (none when the match
// screen is not loaded), hash= every screen and the hand-over variables.
session::Digest digestOf(Game& game);
// The scores as the digest has them: "A-B".
std::string scoreOf(Game& game);
// The last line of a replay that is not a bad file: "replay: agrees over N passes, score A-B"
// (", cut short" when the recording lacks its end) or "replay: differs at pass N: ...".
std::string replaySummary(const session::Replay::Verdict& verdict, long long passes, Game& game);
