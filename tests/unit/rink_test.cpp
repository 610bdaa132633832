// The rink the computer plans with is the rink the match plays: each quantity of
// rink/geometry.h measured by flying the puck (or stepping a mallet) through the match's own
// sub-steps, one twip at a time where an edge is measured.
#include <gtest/gtest.h>

#include <optional>

#include "platform/machine.h"
#include "rink/geometry.h"
#include "screens/game.h"
#include "tests/bench/bench_backend.h"

namespace {

using platform::Value;

class Rink : public ::testing::Test {
protected:
    Rink() {
        game.handOver.gspeed = Value::number(rink::kSpeedPerLevel * 2);
        game.form1.load();
    }

    // Flies the puck from (left, top) at (x, y) twips a pass (four times a sub-step's travel),
    // with the mallets out of the way, until `stop` holds or the puck has flown far enough.
    template <typename Stop>
    void fly(float left, float top, double x, double y, Stop stop) {
        match::MatchScreen& m = game.form1;
        if (game.form2.loaded()) game.form2.close();
        m.l->Left = m.r->Left = -5000;
        m.b->Left = left;
        m.b->Top = top;
        m.x = x;
        m.y = y;
        m.KH = true;
        for (int n = 0; n < 20000 && !stop(); ++n) m.substep();
    }

    // Whether a shot along the rink at this Top scores in the left (or right) goal.
    bool scores(bool leftGoal, float top) {
        match::MatchScreen& m = game.form1;
        const double before = leftGoal ? m.score1.toNumber() : m.score2;
        bool served = false;
        fly(leftGoal ? 4000 : 8000, top, leftGoal ? -400 : 400, 0, [&] {
            served = m.x * (leftGoal ? -1 : 1) < 0 || m.y != 0;  // turned back by a corner step
            return served || (leftGoal ? m.score1.toNumber() : m.score2) != before;
        });
        return !served && (leftGoal ? m.score1.toNumber() : m.score2) != before;
    }

    bench::Stage stage;  // a machine bound here, never run: time stands, cues are dropped
    Game game;
};

TEST_F(Rink, TheLongWallsTurnThePuckWhereTheGeometrySays) {
    match::MatchScreen& m = game.form1;
    for (float left : {3000.0f, 8000.0f}) {
        fly(left, 2000, 0, -4, [&] { return m.y > 0; });
        EXPECT_EQ(float(m.b->Top), rink::kTopWall) << "at Left " << left;
        fly(left, 6000, 0, 4, [&] { return m.y < 0; });
        EXPECT_EQ(float(m.b->Top), rink::bottomWall(left)) << "at Left " << left;
    }
}

TEST_F(Rink, TheBumpersThrowThePuckBackFourTimesFasterWhereTheComputerThinks) {
    match::MatchScreen& m = game.form1;
    for (bool top : {true, false}) {
        const rink::Segment& bumper = rink::wall(top ? "st" : "sb");
        for (float left = bumper.x1 - 100; left <= bumper.x2 + 100; ++left) {
            fly(left, 4000, 0, top ? -40 : 40, [&] { return m.y * (top ? 1 : -1) > 0; });
            const bool thrown = m.y * (top ? 1 : -1) > 100;
            EXPECT_EQ(thrown, left >= bumper.x1 && left <= bumper.x2)
                << (top ? "top" : "bottom") << " at Left " << left;
        }
    }
}

TEST_F(Rink, APuckIsInAGoalOnTheComputersGoalLines) {
    match::MatchScreen& m = game.form1;
    // (The goal's pause serves the puck at once: it was where the sub-step before left it, one
    // twip further on.)
    const double left = m.score1.toNumber(), right = m.score2;
    float last = 0;
    fly(2000, 4000, -4, 0, [&] { return m.score1.toNumber() != left || ((last = m.b->Left), false); });
    EXPECT_EQ(last - 1, rink::kLeftGoalLine);
    fly(10000, 4000, 4, 0, [&] { return m.score2 != right || ((last = m.b->Left), false); });
    EXPECT_EQ(last + 1, rink::kRightGoalLine);
}

TEST_F(Rink, TheGoalMouthsAreWhereTheComputerAims) {
    for (bool leftGoal : {true, false}) {
        const rink::Mouth& mouth = leftGoal ? rink::kLeftMouth : rink::kRightMouth;
        for (float top = rink::kTopWall; top <= rink::bottomWall(0); ++top)
            EXPECT_EQ(scores(leftGoal, top), top > mouth.above && top < mouth.below)
                << (leftGoal ? "left" : "right") << " goal, a shot at Top " << top;
    }
}

TEST_F(Rink, AMalletStepsAndThePuckFliesAsTheComputerReckons) {
    match::MatchScreen& m = game.form1;
    m.l->Left = 2000;
    m.l->Top = 4000;
    m.run = true;
    m.DIR = platform::Direction::Right;
    m.b->Left = m.b->Top = -5000;
    m.x = m.y = 0;
    m.pass();
    EXPECT_EQ(float(m.l->Left), 2000 + rink::kMalletStep);
    m.run = false;
    for (int level = 1; level <= 3; ++level) {
        m.speed = rink::kSpeedPerLevel * level;
        fly(5000, 4000, m.speed, 0, [] { return true; });
        m.pass();
        EXPECT_EQ(float(m.b->Left), 5000 + rink::pace(level)) << "level " << level;
    }
}

}  // namespace
