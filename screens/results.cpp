/*
 * Shows the names and scores left in the game's HandOver and offers the ways on from there.
 * design() lays out the labels empty, and onLoad() fills them by name, so the controls must exist
 * by then. MENU and PLAY load and show the next screen before closing this one, and EXIT ends the
 * program.
 */
#include "screens/results.h"

#include "platform/platform.h"
#include "screens/game.h"
#include "look/look.h"

namespace screens {

using namespace platform;

Results::Results(Game& game) : Form(kName), game_(game) {}

void Results::design() {
    picture = look::kBackground;
    backColor = look::kBackColor;
    const Font name{look::kLucida, 48, true, false};
    const Font score{look::kLucida, 39.75f, true, false};

    add(label("Label5", 3203, 375, 5595, 1065, "BLIXO-BLAXO!", look::kLightGreen, {look::kWestwood, 36, false, false},
              Align::Center));
    add(image("Image4", 368, 345, 1080, 1080, look::kEmblem));
    add(image("Image5", 10553, 345, 1080, 1080, look::kIcon));
    add(label(kName1, 1185, 2790, 4365, 1425, "", look::kWhite, name, Align::Center));
    add(label(kName2, 6690, 2790, 4125, 1125, "", look::kWhite, name, Align::Center));
    add(label(kScore1, 2498, 4823, 1935, 1275, "", look::kLightYellow, score, Align::Center));
    add(label(kScore2, 7568, 4823, 1935, 1275, "", look::kLightYellow, score, Align::Center));

    add(image(kMenu, 240, 7455, 2655, 1440, look::kResultsMenu)).onClick = [this] {
        game_.form4.load();
        game_.form4.show();
        close();
    };
    add(image(kExit, 4523, 7680, 2955, 1290, look::kResultsExit)).onClick = [] { endProgram(); };
    add(image(kPlay, 8940, 7455, 2910, 1650, look::kResultsPlay)).onClick = [this] {
        game_.form5.load();
        game_.form5.show();
        close();
    };
    padStart = kPlay;
}

// Game::matchOver stores both scores before it loads this form; they are read only here, so a
// later change to them would not show.
void Results::onLoad() {
    HandOver& h = game_.handOver;
    find(kName1)->Caption = h.gname1.toText();
    find(kName2)->Caption = h.gname2.toText();
    // The match's score1 counts the goals in the left goal: player 2's.
    find(kScore2)->Caption = h.gscore1.toText();
    find(kScore1)->Caption = h.gscore2.toText();
    // Cleared only after the captions have taken their text; the names stay in the hand-over.
    h.gscore1 = Value::number(0);
    h.gscore2 = Value::number(0);
}

}  // namespace screens
