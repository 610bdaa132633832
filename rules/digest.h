#pragma once
// The digest of a game's state, which recordings keep every half second and the two machines of
// a network match compare: the score, the puck's place and a fingerprint of every screen and
// the hand-over variables. Both machines must make it alike, bit for bit.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "screens/game.h"

namespace rules {

// Each player's goals as the screens show them: in the match in play, else in the last match.
struct Score {
    std::string player1, player2;
};
Score scoreOf(Game& game);

// score=B-A (player 2's goals first; the match in play, else the last match's), puck=LEFT,TOP
// (none when the match screen is not loaded), hash= every screen and the hand-over variables.
std::vector<std::pair<std::string, std::string>> digestFields(Game& game);
// The same digest as one number, for the two machines of a network match to compare.
std::uint64_t digestWord(Game& game);

}  // namespace rules
