#pragma once
// Whole matches played headlessly through the scenario driver, each player either the computer
// at a strength or a random key-masher, with what an onlooker sees of each side.
#include <cstdint>
#include <string>
#include <vector>

namespace matches {

struct SideReport {
    int goals = 0;
    bool moved = false;          // the mallet moved under a held key at least once
    int longestPush = 0;         // passes in a row a held key did not move the mallet
    int mostChangesPerSecond = 0;  // changes of the held keys within thirty passes
};

struct MatchReport {
    int status = 0;              // the driver's exit status
    std::string error;
    SideReport side[2];          // player 1 (left), player 2 (right)
};

// Each player is "masher" or a strength ("easy", "normal", "hard"). A ninety-second match at
// level 2; the seed sets the wall clock, the masher's keys and the computers' seeds.
MatchReport play(const std::string& player1, const std::string& player2, std::uint64_t seed);

// `computer` (a strength) against `other` (a strength or "masher") over `count` matches with
// seeds from `firstSeed` on, the computer playing player 2 and player 1 by turns.
struct Series {
    int matches = 0, wins = 0, losses = 0;
    std::vector<MatchReport> reports;  // with the computer's side first
    double rate() const { return matches ? double(wins) / matches : 0; }
};
Series series(const std::string& computer, const std::string& other, int count, std::uint64_t firstSeed);

}  // namespace matches
