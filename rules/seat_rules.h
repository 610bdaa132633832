#pragma once
// How the players at two machines reach the one game of a network match. Each steers his own
// mallet with either group of keys (and his gamepads), types only into his own name and age
// boxes (a name of 32 bytes at most, as a network message holds it), and closes the goal
// pause with Space. The host's player chooses the level, starts
// the match and answers the results screen; HELP opens the help on the machine it was asked at.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/machine.h"
#include "screens/game.h"

namespace rules {

// The longest name a seat types, in bytes: what a network message holds of it.
inline constexpr std::size_t kLongestName = 32;

class SeatRules {
public:
    // `here`: the seat of the player at this machine (1 the host, 2 the guest).
    SeatRules(Game& game, int here) : game_(game), here_(here) {}
    // What the game receives from one seat's input, at the moment it is due on both machines.
    // A key's release becomes the release of whatever its press became, or nothing, so that
    // every key that goes down in the shared game (and its recording) comes up as the same key.
    std::vector<platform::Input> operator()(int seat, const platform::Input& input);

private:
    // What the game receives from a seat's input other than a key's release.
    std::vector<platform::Input> become(int seat, const platform::Input& input);

    Game& game_;
    int here_;
    std::array<int, 2> box_{};  // each seat's box in use: 0 his name, 1 his age
    // Each seat's keys held, by the key he pressed: the key the game received down.
    std::array<std::map<int, int>, 2> down_;
};

// A click that is the host's alone to make (a level, NEXT, the results' PLAY and MENU): the
// guest's does nothing in the shared game, and his machine tells him so.
bool onlyTheHostClicks(const platform::Input& input);
// The text boxes of the start menu a seat types into, as clicks name them ("Form4.Text1"): his
// name's and his age's.
std::vector<std::string> boxesOfSeat(int seat);

}  // namespace rules
