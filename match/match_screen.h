#pragma once
// The match screen Form1: the rink's geometry, the match state, the game loop sbmove and
// the players' keyboard control.
#include <array>
#include <cstdint>
#include <string>

#include "match/match_host.h"
#include "platform/form.h"
#include "platform/platform.h"

namespace match {

using platform::Control;
using platform::Value;

class MatchScreen : public platform::Form {
public:
    explicit MatchScreen(MatchHost& host);

    // The game loop: returns at once when a loop is already in progress, otherwise runs
    // passes while `running` is True.
    void sbmove();
    // One pass body (KH True, then five sub-steps) and one sub-step, without giving way.
    void pass();
    void substep();
    // Serves from the left end towards the right, and from the right end towards the left.
    void magic1();
    void magic2();
    // Puts the puck on the serve spot that gg selects (Top first, then Left).
    void serve();
    // Play starts afresh, at the opening and after every goal: the puck on its serve spot and at
    // rest, the mallets home, free to move and still, the scores shown.
    void resetPlay();
    // The keys of the left or the right player, for his gamepad and the computer.
    static platform::PlayerKeys playerKeys(bool rightPlayer);

    // Match state
    Value running;
    bool KH = false;
    double x = 0, y = 0, speed = 0, rl = 0, rr = 0;
    std::int16_t gg = 0;
    Value score1;
    double score2 = 0;
    bool run = false, RUNR = false;
    platform::Direction DIR = platform::Direction::None, DIR2 = platform::Direction::None;
    bool lel = false, ler = false, teh = false, tah = false;
    bool LELR = false, LERR = false, TEHR = false, TAHR = false;
    Value ulx, uly, urx, ury, dlx, dly, drx, dry, rndy;

    // Elements the rules name directly (valid while the screen is loaded).
    Control *b = nullptr, *l = nullptr, *r = nullptr;
    Control *Shape1 = nullptr, *Shape2 = nullptr, *shl = nullptr, *shr = nullptr;
    Control *Label1 = nullptr, *Label2 = nullptr, *pl1 = nullptr, *pl2 = nullptr;
    Control *Timer1 = nullptr, *Timer2 = nullptr;

    static constexpr int kRinkTests = 24;

private:
    // The segments of the tables of tests, found by their names at every load.
    void resolveRink();
    void resolveMallets();
    std::array<Control*, kRinkTests> rinkSegment{};
    std::array<Control*, 8> faceSegment{}, edgeCorner{}, edgeChord{};
    std::array<Control*, 20> leftLimit{};
    std::array<Control*, 17> rightLimit{};

    void design() override;
    void onLoad() override;
    void onUnload() override;

    // Both mallets back on their start places.
    void malletsHome();
    void showScores();
    void rinkTests();
    void faceTests();
    void edgeTests();
    void malletSteps();
    void goal(bool leftGoal);
    void keyDown(int code);
    void keyUp(int code);
    void endOfMatch();

    MatchHost& host_;
    bool looping_ = false;  // a game loop is in progress
};

}  // namespace match
