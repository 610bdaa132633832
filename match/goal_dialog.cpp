/*
 * Puts a black box with red words up after a goal and sets the match going afresh. A dialog not
 * yet loaded reaches opening() through load() and onLoad(), a loaded one directly. Both ways reset
 * play first and then set `running` to True, which the game loop needs to go on.
 */
#include "match/goal_dialog.h"

#include "look/look.h"
#include "match/match_screen.h"
#include "platform/platform.h"
#include "platform/screens.h"
#include "rink/names.h"

namespace match {

using namespace platform;

GoalDialog::GoalDialog(MatchScreen& match) : Form(rink::names::kGoalPause), match_(match) {
    left = 1890;
    top = 2160;
    width = 7665;
    height = 1245;
    backColor = rgb(0, 0, 0);  // black behind the red words
}

void GoalDialog::design() {
    Control& icon = add(pictureBox("Picture1", 210, 195, 1185, 915, look::kIcon));
    icon.transparent = false;
    icon.backColor = rgb(0, 0, 0);
    // The picture takes the focus, so Space reaches its handler below; other keys do nothing.
    icon.focusable = true;
    icon.onKeyDown = [this](int code) {
        if (code != vk::Space) return;
        hide();
        close();
    };
    add(label("Label1", 0, 15, 7680, 1215, "GOAL !!", rgb(255, 0, 0), {look::kWestwood, 48, false, false},
              Align::Center));
    add(label("Label2", 1935, 870, 3750, 330, "PRESS SPACE", rgb(255, 0, 0), {look::kNewsGothic, 15.75f, true, true},
              Align::Center));
}

void GoalDialog::open() {
    if (loaded())
        opening();
    else
        load();
    show();
}

void GoalDialog::opening() {
    match_.resetPlay();
    match_.running = Value::boolean(true);
    show();
}

}  // namespace match
