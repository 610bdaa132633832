/*
 * Shows a picture until its timer ticks, then shows the match screen, sets it running and closes
 * itself; loading it closes the start menu.
 */
#include "screens/intro.h"

#include "screens/game.h"
#include "look/look.h"

namespace screens {

using namespace platform;

Intro::Intro(Game& game) : Form(kName), game_(game) {}

void Intro::design() {
    picture = look::kIntro;
    backColor = rgb(128, 128, 128);
    add(timer("Timer1", 6000, true)).onTick = [this] { startMatch(); };
}

void Intro::onLoad() { game_.form4.close(); }

void Intro::startMatch() {
    game_.form1.show();
    game_.form1.running = Value::boolean(true);
    close();
}

}  // namespace screens
