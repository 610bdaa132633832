// The 24 rink tests of every sub-step: rebounds from the long walls and horizontal steps,
// the bumpers, the goals and the teleport serves from the vertical steps.
#include <cstdint>

#include "match/match_screen.h"
#include "match/tests.h"
#include "platform/platform.h"

namespace match {

namespace {

// Puck edges: L, T, R = L + Width, B = T + Height, and T - 150 for the one test that uses it.
enum class Edge : unsigned char { L, T, R, B, TLess150 };

struct Cmp {
    Edge edge;
    Op op;
    End end;
    float allowance;
};

enum class Action : unsigned char { Rebound, Bumper, ServeLeft, ServeLeftQuiet, ServeRight, GoalLeft, GoalRight };

struct RinkTest {
    const char* segment;
    Action action;
    int count;
    Cmp cmp[4];
};

constexpr Op GE = Op::GE, LE = Op::LE;
constexpr End X1 = End::X1, Y1 = End::Y1, X2 = End::X2, Y2 = End::Y2;
constexpr Edge L = Edge::L, T = Edge::T, R = Edge::R, B = Edge::B;

// In the order in which they run; each action sees what the tests before it left.
constexpr RinkTest kTests[MatchScreen::kRinkTests] = {
    {"l1", Action::Rebound, 4, {{B, GE, Y1, -150}, {B, LE, Y1, 450}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l2", Action::ServeLeftQuiet, 4, {{R, GE, X1, -150}, {R, LE, X1, 150}, {B, GE, Y1, 0}, {B, LE, Y2, 0}}},
    {"l3", Action::Rebound, 3, {{T, LE, Y1, 150}, {R, GE, X2, 0}, {L, LE, X1, 0}}},
    {"goal1", Action::GoalLeft, 3, {{L, LE, X1, 150}, {T, GE, Y1, 0}, {T, LE, Y2, 0}}},
    {"l4", Action::Rebound, 3, {{B, GE, Y1, 0}, {R, GE, X2, 0}, {L, LE, X1, 0}}},
    {"l5", Action::ServeLeft, 4, {{R, GE, X1, -150}, {R, LE, X1, 200}, {B, GE, Y1, 0}, {B, LE, Y2, 0}}},
    {"l6", Action::Rebound, 4, {{T, LE, Y1, 0}, {T, GE, Y1, -450}, {R, GE, X1, 0}, {L, LE, X2, 0}}},
    {"sb", Action::Bumper, 3, {{B, GE, Y1, -150}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"goal2", Action::GoalRight, 1, {{R, GE, X1, 0}}},
    {"l7", Action::Rebound, 4, {{T, LE, Y1, 150}, {T, GE, Y1, -450}, {R, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l8", Action::Rebound, 3, {{T, LE, Y1, 150}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l9", Action::ServeRight, 4, {{L, LE, X1, 450}, {L, GE, X1, -150}, {B, GE, Y1, 0}, {B, LE, Y2, 0}}},
    {"st", Action::Bumper, 3, {{T, LE, Y1, 150}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l10", Action::Rebound, 4, {{T, LE, Y1, 150}, {T, GE, Y1, -450}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l11", Action::Rebound, 3, {{B, GE, Y1, -150}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l12", Action::ServeLeft, 4, {{R, GE, X1, -150}, {R, LE, X1, 150}, {B, GE, Y1, 0}, {B, LE, Y2, 0}}},
    {"l13", Action::Rebound, 3, {{B, GE, Y1, -150}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l14", Action::Rebound, 3, {{B, GE, Y1, -150}, {R, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l15", Action::ServeRight, 4, {{L, LE, X1, 150}, {L, GE, X1, -450}, {T, GE, Y1, 0}, {T, LE, Y2, 0}}},
    {"l16", Action::ServeRight, 4, {{L, LE, X1, 150}, {L, GE, X1, -450}, {T, GE, Y1, 0}, {T, LE, Y2, 0}}},
    {"l17", Action::ServeRight, 4, {{L, LE, X1, 150}, {L, GE, X1, -450}, {B, GE, Y1, 0}, {B, LE, Y2, 0}}},
    {"L18", Action::Rebound, 3, {{B, GE, Y1, -150}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"L19", Action::Rebound, 4, {{Edge::TLess150, LE, Y1, 0}, {T, GE, Y1, -450}, {L, GE, X1, 0}, {L, LE, X2, 0}}},
    {"l20", Action::ServeLeft, 4, {{R, GE, X1, -150}, {R, LE, X1, 450}, {B, GE, Y1, 0}, {B, LE, Y2, 0}}},
};

// A serve spot: the corner step it is derived from and the factor of the match speed
// that gives the vertical velocity.
struct Band {
    const char* step;
    double factor;
};

// The four bands of the clock second, from the top spot to the bottom one.
constexpr Band kLeftServes[4] = {{"l16", 1.0 / 5}, {"l15", 1.0 / 3}, {"l17", -(1.0 / 3)}, {"l9", -(1.0 / 5)}};
constexpr Band kRightServes[4] = {{"l12", 1.0 / 5}, {"l5", 1.0 / 3}, {"l20", -(1.0 / 3)}, {"l2", -(1.0 / 4)}};

// Upper limits of the four bands of the clock second.
constexpr int kBandTop[4] = {15, 30, 45, 59};

// Applies every band that holds; each reads the clock anew (upper limit first, then lower).
template <typename Apply>
void forEachBand(Apply apply) {
    if (platform::clockSecond() <= kBandTop[0]) apply(0);
    for (int band = 1; band < 4; ++band) {
        int upper = platform::clockSecond();
        int lower = platform::clockSecond();
        if (upper <= kBandTop[band] && lower > kBandTop[band - 1]) apply(band);
    }
}

}  // namespace

void MatchScreen::serve() {
    Control* spot = gg != 0 ? Shape1 : Shape2;
    b->Top = spot->Top;
    b->Left = spot->Left;
}

void MatchScreen::magic1() {
    forEachBand([this](int band) {
        Control& s = *find(kLeftServes[band].step);
        b->Top = s.Y1 + 300.0f;
        b->Left = s.X1 + b->Width + 300.0f;
        x = speed;
        y = speed * kLeftServes[band].factor;
    });
}

void MatchScreen::magic2() {
    forEachBand([this](int band) {
        Control& s = *find(kRightServes[band].step);
        b->Top = s.Y1 + 300.0f;
        b->Left = s.X1 - b->Width - 300.0f;
        x = -speed;
        y = speed * kRightServes[band].factor;
    });
}

void MatchScreen::rinkTests() {
    for (int i = 0; i < kRinkTests; ++i) {
        const RinkTest& t = kTests[i];
        const Control& s = *rinkSegment[std::size_t(i)];
        float left = b->Left, top = b->Top;
        bool all = true;
        for (int k = 0; k < t.count && all; ++k) {
            const Cmp& c = t.cmp[k];
            float edge = c.edge == Edge::L   ? left
                         : c.edge == Edge::T ? top
                         : c.edge == Edge::R ? left + float(b->Width)
                         : c.edge == Edge::B ? top + float(b->Height)
                                             : top - 150.0f;
            all = holds(edge, c.op, endOf(s, c.end) + c.allowance);
        }
        if (!all) continue;
        switch (t.action) {
        case Action::Rebound:
            y = -y;
            platform::playCue("t.wav");
            break;
        case Action::Bumper:
            y = -y;
            x = 4 * x;
            y = 4 * y;
            platform::playCue("S.wav");
            break;
        case Action::ServeLeft:
            magic1();
            platform::playCue("M.wav");
            break;
        case Action::ServeLeftQuiet: magic1(); break;
        case Action::ServeRight:
            magic2();
            platform::playCue("M.wav");
            break;
        case Action::GoalLeft: goal(true); break;
        case Action::GoalRight: goal(false); break;
        }
    }
    // A puck that has flown off the canvas (the bumpers' speed-up lets it cross a band
    // without a rebound) comes back to the serve spot at rest.
    float left = b->Left, top = b->Top;
    if (left + float(b->Width) < 0 || left > 12000 || top + float(b->Height) < 0 || top > 9000) {
        serve();
        x = 0;
        y = 0;
    }
}

void MatchScreen::goal(bool leftGoal) {
    x = 0;
    y = 0;
    if (leftGoal)
        score1 = Value::number(score1.toNumber() + 1);
    else
        score2 = score2 + 1;
    platform::playCue("right.wav");
    gg = leftGoal ? -1 : 0;
    host_.goalScored();
}

void MatchScreen::resolveRink() {
    for (int i = 0; i < kRinkTests; ++i) rinkSegment[std::size_t(i)] = find(kTests[i].segment);
}

}  // namespace match
