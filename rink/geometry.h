#pragma once
// The rink as the match plays it and the computer reads it: the segments of its walls, steps,
// bumpers and goals, the limits of the mallets' zones, the outlines of the puck and the
// mallets, and the sizes, paces and lines that follow from them. Twips; the match's screen
// is drawn from these tables and its tests run against them, and the computer opponent plans
// with the same numbers, so that moving a wall moves it for both.
#include <string_view>

namespace rink {

struct Segment {
    const char* name;
    float x1, y1, x2, y2;
};

// Corners of the puck, relative to the puck: they cut off the corners of its square.
inline constexpr Segment kPuckCorners[] = {
    {"bul", 0, 75, 45, 0},
    {"bur", 135, 15, 75, -30},
    {"bdr", 165, 75, 90, 150},
    {"bdl", 15, 90, 45, 150},
};

// Outline of the left mallet, relative to it: apex, back ends and four chords of the face.
inline constexpr Segment kLeftMallet[] = {
    {"ml1", 345, 450, 345, 540}, {"ml2", 30, 0, 75, 0},      {"ml3", 15, 975, 75, 975},
    {"ml4", 75, 0, 270, 135},    {"ml5", 270, 120, 345, 420}, {"ml6", 255, 855, 360, 540},
    {"ml7", 75, 975, 255, 840},
};

inline constexpr Segment kRightMallet[] = {
    {"mr1", 15, 480, 15, 600},   {"mr2", 360, 45, 300, 60},   {"mr3", 345, 1035, 300, 1035},
    {"mr4", 90, 225, 315, 45},   {"mr5", 15, 465, 105, 195},  {"mr6", -15, 600, 105, 915},
    {"mr7", 105, 915, 315, 1065},
};

// The rink's walls, bumpers, corner steps and goal lines (several run right to left).
inline constexpr Segment kWalls[] = {
    {"l3", 5565, 855, 1410, 840},     {"st", 5566, 870, 6495, 870},     {"l8", 6496, 855, 10425, 855},
    {"l4", 5547, 8055, 1667, 8055},   {"sb", 5548, 8025, 6405, 8040},   {"l1", 6406, 8055, 10469, 8055},
    {"l16", 1575, 720, 1575, 1365},   {"L19", 1215, 1290, 1635, 1290}, {"l15", 1215, 1275, 1215, 1875},
    {"l10", 750, 1800, 1290, 1800},   {"goal1", 780, 1845, 780, 6450}, {"L18", 765, 6495, 1290, 6495},
    {"l17", 1185, 6420, 1185, 7440},  {"l11", 1185, 7380, 1755, 7380}, {"l9", 1665, 7290, 1665, 8055},
    {"l12", 10425, 855, 10425, 1545}, {"l6", 10335, 1440, 10785, 1440}, {"l5", 10770, 1455, 10770, 2235},
    {"l7", 10665, 2145, 11235, 2145}, {"goal2", 11205, 1740, 11205, 7545},
    {"l14", 10695, 6870, 11205, 6870}, {"l20", 10815, 6765, 10815, 7380},
    {"l13", 10380, 7380, 10815, 7380}, {"l2", 10470, 7290, 10470, 8055},
};

// The limits of the mallets' zones.
inline constexpr Segment kZones[] = {
    {"Line1", 765, 1755, 765, 6465},     {"Line2", 1695, 8055, 6015, 8055},
    {"Line3", 1620, 825, 5985, 855},     {"Line4", 4290, 810, 4290, 8055},
    {"Line5", 1590, 840, 1590, 1230},    {"Line6", 1215, 1260, 1215, 1800},
    {"Line7", 1215, 6510, 1215, 7380},   {"Line8", 1650, 7380, 1650, 8070},
    {"Line9", 570, 1785, 1185, 1785},    {"Line10", 1140, 1260, 1605, 1275},
    {"Line11", 1095, 7365, 1680, 7365},  {"Line12", 555, 6495, 1230, 6495},
    {"Lin1", 8010, 855, 8010, 8070},     {"Lin2", 11220, 2190, 11220, 6840},
    {"Lin3", 8040, 7905, 10560, 7905},   {"Lin4", 8025, 855, 10680, 855},
    {"Lin5", 10200, 1485, 10905, 1500},  {"Lin6", 10665, 2145, 11400, 2145},
    {"Lin7", 11430, 6840, 10635, 6840},  {"Lin8", 10920, 7395, 10350, 7395},
    {"Lin9", 10470, 7335, 10470, 8115},  {"Lin10", 10815, 6795, 10815, 7395},
    {"Lin11", 10815, 1455, 10815, 2220}, {"Lin12", 10350, 855, 10350, 1575},
};

// A segment of the rink's walls by its name.
constexpr const Segment& wall(std::string_view name) {
    for (const Segment& s : kWalls)
        if (name == s.name) return s;
    throw "no such wall";  // (in a constant expression: the build fails)
}

// A pass moves the puck and the mallets in five sub-steps, each a quarter of their speed.
inline constexpr int kSubsteps = 5;
inline constexpr float kPuckSize = 165;
// A mallet's speed (the match's rl and rr), and its travel in one pass.
inline constexpr double kMalletSpeed = 400;
inline constexpr float kMalletStep = float(kMalletSpeed / 4 * kSubsteps);
// The match speed at level 1, 2 and 3 is this many times the level.
inline constexpr double kSpeedPerLevel = 200;
// The puck's travel along one axis in a pass at the match speed of a level.
constexpr float pace(int level) { return float(kSpeedPerLevel * level / 4 * kSubsteps); }

// How near a wall the puck's edge turns it back.
inline constexpr float kReach = 150;
// The puck's Top at which the long walls turn it back. The bottom wall's left half (l4) turns
// it only when it touches the wall.
inline constexpr float kTopWall = wall("l8").y1 + kReach;
inline constexpr float kBottomWall = wall("l1").y1 - kReach - kPuckSize;
constexpr float bottomWall(float left) { return left <= wall("l4").x1 ? wall("l4").y1 - kPuckSize : kBottomWall; }
// The puck's Left at which it is in the left goal (goal1), and in the right one (goal2).
inline constexpr float kLeftGoalLine = wall("goal1").x1 + kReach;
inline constexpr float kRightGoalLine = wall("goal2").x1 - kPuckSize;

// The puck's Top between which (not on them) a shot along the rink goes into the left or the
// right goal: above and below, the corner steps before the goal serve the puck back into play.
struct Mouth {
    float above, below;
};
inline constexpr Mouth kLeftMouth{wall("l15").y2, wall("l17").y1 - kPuckSize};
inline constexpr Mouth kRightMouth{wall("l5").y2 - kPuckSize, wall("l20").y1 - kPuckSize};

}  // namespace rink
