// Every element of the match screen with its coordinates (twips) and design settings.
#include "match/match_screen.h"
#include "look/look.h"

namespace match {

using namespace platform;

namespace {

struct SegmentSpec {
    const char* name;
    float x1, y1, x2, y2;
};

// Corners of the puck, relative to the puck: they cut off the corners of its square.
constexpr SegmentSpec kPuckCorners[] = {
    {"bul", 0, 75, 45, 0},
    {"bur", 135, 15, 75, -30},
    {"bdr", 165, 75, 90, 150},
    {"bdl", 15, 90, 45, 150},
};

// Outline of the left mallet, relative to it: apex, back ends and four chords of the face.
constexpr SegmentSpec kLeftMallet[] = {
    {"ml1", 345, 450, 345, 540}, {"ml2", 30, 0, 75, 0},      {"ml3", 15, 975, 75, 975},
    {"ml4", 75, 0, 270, 135},    {"ml5", 270, 120, 345, 420}, {"ml6", 255, 855, 360, 540},
    {"ml7", 75, 975, 255, 840},
};

constexpr SegmentSpec kRightMallet[] = {
    {"mr1", 15, 480, 15, 600},   {"mr2", 360, 45, 300, 60},   {"mr3", 345, 1035, 300, 1035},
    {"mr4", 90, 225, 315, 45},   {"mr5", 15, 465, 105, 195},  {"mr6", -15, 600, 105, 915},
    {"mr7", 105, 915, 315, 1065},
};

// The rink's walls, bumpers, corner steps and goal lines (several run right to left).
constexpr SegmentSpec kRink[] = {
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
constexpr SegmentSpec kConfinement[] = {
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

}  // namespace

void MatchScreen::design() {
    picture = look::kBackground;
    pointer = look::kPointer;
    backColor = look::kBackColor;

    add(image("Image1", 210, 465, 11490, 8100, look::kRink));
    add(image("Image2", 30, 15, 1080, 1080, look::kEmblem));
    add(image("Image3", 10830, 240, 1080, 1080, look::kIcon));

    Label2 = &add(label("Label2", 0, 8130, 960, 855, "0", look::kLightYellow, {look::kPump, 36, true, false}));
    pl1 = &add(label("pl1", 1080, 8460, 4440, 495, "Player 1", look::kLightYellow, {look::kParkAvenue, 24, false, true}));
    pl2 = &add(label("pl2", 7095, 8430, 3840, 495, "Player 2", look::kLightYellow,
                     {look::kParkAvenue, 24, false, true}, Align::Right));
    Label1 = &add(label("Label1", 11025, 8115, 960, 855, "0", look::kLightYellow, {look::kPump, 36, true, false}));
    add(label("Label3", 4920, 8610, 2160, 375, "press ESC to exit", look::kWhite,
              {look::kMsSansSerif, 12, true, false}));
    add(label("Label5", 3585, 105, 5280, 645, "BLIXO-BLAXO!", look::kLightGreen, {look::kWestwood, 36, false, false},
              Align::Center));

    for (auto& s : kRink) add(line(s.name, s.x1, s.y1, s.x2, s.y2)).borderWidth = 3;
    for (auto& s : kConfinement) {
        Control& c = add(line(s.name, s.x1, s.y1, s.x2, s.y2));
        std::string n = s.name;
        if (n == "Line2" || n == "Line3" || n == "Line5") c.borderWidth = 2;
    }
    Shape1 = &add(shape("Shape1", 3150, 4455, 255, 300));
    Shape2 = &add(shape("Shape2", 8850, 4455, 255, 270));
    shl = &add(shape("shl", 1740, 4245, 435, 600));
    shr = &add(shape("shr", 9480, 4245, 645, 570));

    Timer1 = &add(timer("Timer1", 60000, true));
    Timer2 = &add(timer("Timer2", 30000, false));
    Timer1->onTick = [this] {
        Timer2->setEnabled(true);
        Timer1->setEnabled(false);
    };
    Timer2->onTick = [this] { endOfMatch(); };

    // The left mallet takes every key of the screen; the focus stays on it.
    l = &add(pictureBox("l", 2730, 5955, 375, 990, look::kMalletLeft));
    l->focusable = true;
    l->onKeyDown = [this](int code) { keyDown(code); };
    l->onKeyUp = [this](int code) { keyUp(code); };
    r = &add(pictureBox("r", 10365, 4590, 375, 1065, look::kMalletRight));
    b = &add(pictureBox("b", 3195, 4680, 165, 165, look::kPuck));
    // A click on the other boxes keeps the keys with the left mallet.
    r->onClick = b->onClick = [this] { focused = l; };

    for (auto& s : kPuckCorners) add(line(s.name, s.x1, s.y1, s.x2, s.y2, true)).container = b;
    for (auto& s : kLeftMallet) add(line(s.name, s.x1, s.y1, s.x2, s.y2)).container = l;
    for (auto& s : kRightMallet) add(line(s.name, s.x1, s.y1, s.x2, s.y2)).container = r;
}

}  // namespace match
