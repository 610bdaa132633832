// Every element of the match screen with its coordinates (twips) and design settings.
#include "match/match_screen.h"
#include "look/look.h"
#include "rink/geometry.h"
#include "rink/names.h"

namespace match {

using namespace platform;

// Creates the controls and keeps pointers to those the rules use; onLoad, resetPlay and the tests
// dereference them, so this has to run first.
void MatchScreen::design() {
    picture = look::kBackground;
    pointer = look::kPointer;
    backColor = look::kBackColor;

    add(image("Image1", 210, 465, 11490, 8100, look::kRink));
    add(image("Image2", 30, 15, 1080, 1080, look::kEmblem));
    add(image("Image3", 10830, 240, 1080, 1080, look::kIcon));

    // Label2, on the left, shows score2, and Label1, on the right, shows score1; showScores relies
    // on this pairing.
    Label2 = &add(label("Label2", 0, 8130, 960, 855, "0", look::kLightYellow, {look::kPump, 36, true, false}));
    pl1 = &add(label("pl1", 1080, 8460, 4440, 495, "Player 1", look::kLightYellow, {look::kParkAvenue, 24, false, true}));
    pl2 = &add(label("pl2", 7095, 8430, 3840, 495, "Player 2", look::kLightYellow,
                     {look::kParkAvenue, 24, false, true}, Align::Right));
    Label1 = &add(label("Label1", 11025, 8115, 960, 855, "0", look::kLightYellow, {look::kPump, 36, true, false}));
    add(label("Label3", 4920, 8610, 2160, 375, "press ESC to exit", look::kWhite,
              {look::kMsSansSerif, 12, true, false}));
    add(label("Label5", 3585, 105, 5280, 645, "BLIXO-BLAXO!", look::kLightGreen, {look::kWestwood, 36, false, false},
              Align::Center));

    for (auto& s : rink::kWalls) add(line(s.name, s.x1, s.y1, s.x2, s.y2)).borderWidth = 3;
    for (auto& s : rink::kZones) {
        Control& c = add(line(s.name, s.x1, s.y1, s.x2, s.y2));
        std::string n = s.name;
        if (n == "Line2" || n == "Line3" || n == "Line5") c.borderWidth = 2;
    }
    Shape1 = &add(shape("Shape1", 3150, 4455, 255, 300));
    Shape2 = &add(shape("Shape2", 8850, 4455, 255, 270));
    // malletsHome copies the Left and Top of these two shapes, so the left mallet starts at 1740,
    // 4245 whatever place its own box is given below.
    shl = &add(shape("shl", 1740, 4245, 435, 600));
    shr = &add(shape("shr", 9480, 4245, 645, 570));

    // The match lasts both intervals in turn, 60000 + 30000 = 90000: Timer1 starts Timer2 and
    // switches itself off, and Timer2 ends the match. Timer2 therefore has to start disabled.
    Timer1 = &add(timer("Timer1", 60000, true));
    Timer2 = &add(timer("Timer2", 30000, false));
    Timer1->onTick = [this] {
        Timer2->setEnabled(true);
        Timer1->setEnabled(false);
    };
    Timer2->onTick = [this] { endOfMatch(); };

    // The left mallet takes every key of the screen; the focus stays on it.
    l = &add(pictureBox(rink::names::kLeftMallet, 2730, 5955, 375, 990, look::kMalletLeft));
    l->focusable = true;
    l->onKeyDown = [this](int code) { keyDown(code); };
    l->onKeyUp = [this](int code) { keyUp(code); };
    r = &add(pictureBox(rink::names::kRightMallet, 10365, 4590, 375, 1065, look::kMalletRight));
    b = &add(pictureBox(rink::names::kPuck, 3195, 4680, rink::kPuckSize, rink::kPuckSize, look::kPuck));
    // A click on the other boxes keeps the keys with the left mallet.
    r->onClick = b->onClick = [this] { focused = l; };

    // These lines belong to a box, so their coordinates count from its corner and move with it;
    // the tests add the box's Left and Top to get places on the rink.
    for (auto& s : rink::kPuckCorners) add(line(s.name, s.x1, s.y1, s.x2, s.y2, true)).container = b;
    for (auto& s : rink::kLeftMallet) add(line(s.name, s.x1, s.y1, s.x2, s.y2)).container = l;
    for (auto& s : rink::kRightMallet) add(line(s.name, s.x1, s.y1, s.x2, s.y2)).container = r;
}

}  // namespace match
