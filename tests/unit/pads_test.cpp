// The pads' rules that a touch screen's thumb pads and taps share with the gamepads: a lean as
// one of eight steps, and a tap that clicks what answers a click or presses "go".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pads.h"
#include "platform/screens.h"
#include "screens/game.h"
#include "tests/bench/bench_backend.h"

namespace {

using platform::Input;
using platform::PadPresses;

TEST(Pads, ALeanStepsInOneOfEightDirectionsOutsideTheDeadZone) {
    struct Case {
        double x, y;
        std::array<int, 2> step;
    };
    for (const Case& c : std::vector<Case>{{0, 0, {0, 0}},
                                           {0.3, 0.1, {0, 0}},  // a thumb resting near the centre
                                           {0.5, -0.5, {1, -1}},
                                           {-0.6, 0.6, {-1, 1}},
                                           {1, 0.3, {1, 0}},  // within 22.5 degrees of right
                                           {0.3, 1, {0, 1}},
                                           {-1, -0.1, {-1, 0}}})
        EXPECT_EQ(PadPresses::stickStep(c.x, c.y), c.step) << c.x << ", " << c.y;
}

class Taps : public ::testing::Test {
protected:
    Taps() {
        platform::PlayerKeys keys;
        keys.go = platform::vk::Space;
        pads.setKeys(0, keys);
    }

    // What a tap at these twips sends, as "down 32", "up 32" or "click Form.Control".
    std::vector<std::string> tap(float x, float y, bool typing = false) {
        sent.clear();
        EXPECT_EQ(pads.tap(0, x, y), typing) << "a tap at " << x << ", " << y;
        return sent;
    }

    bench::Stage stage;  // a machine bound here, never run
    Game game;
    std::vector<std::string> sent;
    PadPresses pads{[this](const Input& i) {
        sent.push_back(i.kind == Input::Kind::Click     ? "click " + i.text
                       : i.kind == Input::Kind::KeyDown ? "down " + std::to_string(i.key)
                                                        : "up " + std::to_string(i.key));
    }};
};

const std::vector<std::string> kGo = {"down 32", "up 32"};

TEST_F(Taps, OnTheMenuClickTheControlsAndTakeTypingInTheNameBoxes) {
    // The menu's disc loop gives way to a machine that never runs, which ends the loop there.
    try {
        game.form4.show();
    } catch (...) {
    }
    ASSERT_EQ(platform::shownScreens().front(), &game.form4);
    EXPECT_EQ(tap(10500, 8500), std::vector<std::string>{"click Form4.Image1"});  // NEXT
    EXPECT_EQ(tap(1000, 1500), std::vector<std::string>{"click Form4.Label1"});   // LEVEL 1
    EXPECT_EQ(tap(3000, 6300, true), std::vector<std::string>{"click Form4.Text1"});
    EXPECT_EQ(tap(4000, 4900), kGo);  // the label PLAYER 1 answers no click
}

TEST_F(Taps, OnTheGoalPausePressGoWhereverTheyLand) {
    game.form1.load();
    game.form2.open();
    match::MatchScreen& m = game.form1;
    EXPECT_EQ(tap(2400, 2600), kGo);  // the pause's icon, which takes the keys
    EXPECT_EQ(tap(6000, 2500), kGo);  // its words
    // The puck answers a click on the match, but the pause lies in front of it.
    EXPECT_EQ(tap(float(m.b->Left) + 50, float(m.b->Top) + 50), kGo);
    EXPECT_EQ(tap(-100, 4000), kGo);  // in the margin beside the rink
}

}  // namespace
