/*
 * Builds the start menu and runs its disc loop, whose steps also give the rest of the program its
 * turn to run. Loading the form shows it and then stays inside the loop, so clicks on levels, HELP
 * and NEXT are handled while a step gives way. A chosen level sets both the disc's step and the
 * speed kept for the match. NEXT copies speed and names into the game's hand-over variables, stops
 * the loop and shows the intro screen.
 */
#include "screens/start_menu.h"

#include "platform/machine.h"
#include "screens/game.h"
#include "look/look.h"
#include "rink/geometry.h"

namespace screens {

using namespace platform;

// Binding by address puts these five fields among the form's variables, which StateHash reads, so
// a change to one of them changes the digest.
StartMenu::StartMenu(Game& game) : Form(kName), game_(game) {
    bind("spy", &spy);
    bind("spx", &spx);
    bind("sp", &sp);
    bind("bounce", &bounce);
    bind("halt", &halt);
}

void StartMenu::design() {
    picture = look::kBackground;
    backColor = look::kBackColor;

    const Font level{look::kOneStroke, 27.75f, true, false};
    const Font words{look::kShortHand, 27.75f, true, false};
    const Font entry{look::kLucida, 20.25f, true, false};
    const Color green = rgb(0, 192, 0);

    for (int n = 1; n <= 3; ++n) {
        Control& c = add(label(kLevels[n - 1], 150, n == 1 ? 1335 : n == 2 ? 2130 : 2940, 2790, 645,
                               "LEVEL " + std::to_string(n), look::kWhite, level));
        c.onClick = [this, n] { chooseLevel(n); };
    }
    Control& frame = add(shape(kFrame, 4080, 525, 6990, 4215));
    frame.Visible = true;
    frame.borderColor = rgb(255, 255, 0);
    frame.borderWidth = 5;
    Control& disc = add(shape(kDisc, 5670, 2460, 630, 795, ShapeKind::Circle));
    disc.Visible = true;
    disc.filled = true;
    disc.fillColor = rgb(255, 0, 0);
    disc.borderColor = rgb(0, 0, 0);

    add(label("Label8", 1155, 4965, 3405, 675, "PLAYER 1", look::kWhite, words));
    add(label("Label9", 6765, 4935, 3810, 675, "PLAYER 2", look::kWhite, words));
    add(label("Label4", 180, 5910, 1830, 675, "NAME :", look::kWhite, words));
    add(label("Label6", 6060, 5970, 1830, 675, "NAME :", look::kWhite, words));
    add(label("Label5", 645, 7170, 1350, 780, "AGE :", look::kWhite, words));
    add(label("Label7", 6540, 7230, 1350, 780, "AGE :", look::kWhite, words));

    add(textBox(kName1, 2295, 5985, 3135, 660, entry, green, look::kLightYellow));
    add(textBox(kAge1, 2295, 7065, 3135, 660, entry, green, look::kLightYellow, 2));
    Control& name2 = add(textBox(kName2, 8190, 6045, 3135, 660, entry, green, look::kLightYellow));
    // The computer's name must be set before the form is designed, as it is read only here.
    if (!computerName.empty()) {
        name2.Text = computerName;
        name2.locked = true;
    }
    add(textBox(kAge2, 8190, 7125, 3135, 660, entry, green, look::kLightYellow, 2));

    add(image(kExit, 435, 8295, 720, 315, look::kMenuExit)).onClick = [] { endProgram(); };
    add(image(kHelp, 6555, 8295, 660, 465, look::kMenuHelp)).onClick = [this] { help(); };
    add(image(kNext, 10020, 8295, 1545, 435, look::kMenuNext)).onClick = [this] { next(); };
    padStart = kNext;
}

void StartMenu::onLoad() {
    bounce = true;
    show();
    // The speed of level 1 stands until a level is clicked, so NEXT works without a choice.
    sp = rink::kSpeedPerLevel;
    // Comes last because it returns only when the loop ends.
    sbmov();
}

void StartMenu::sbmov() {
    while (bounce) {
        Control& b = *find(kDisc);
        const Control& frame = *find(kFrame);
        // The disc moves first and is tested after, so it can overshoot by part of a step. At
        // level 1 it starts at Left 5670 and turns on the 24th step, at 10470, as the limit is
        // 4080 + 6990 - 630 = 10440.
        b.Left = b.Left + float(spx.toNumber());
        b.Top = b.Top + float(spy.toNumber());
        // Not strictly inside the frame on an axis: that step turns round (no value gives 0).
        if (b.Left <= frame.Left || b.Left + b.Width >= frame.Left + frame.Width)
            spx = Value::number(spx.toNumber() * -1 + 0.0);
        // Adding 0.0 turns the -0.0 that 0 * -1 gives into plain 0.0; the two are equal but differ
        // in the raw bits a digest takes.
        if (b.Top <= frame.Top || b.Top + b.Height >= frame.Top + frame.Height)
            spy = Value::number(spy.toNumber() * -1 + 0.0);
        // Only here can a click or an unload change halt or bounce, and both are tested before the
        // next step.
        giveWay();
        if (halt != 0) break;
    }
}

void StartMenu::chooseLevel(int level) {
    for (int n = 1; n <= 3; ++n) find("Label" + std::to_string(n))->ForeColor = n == level ? rgb(255, 255, 0) : look::kWhite;
    sp = rink::kSpeedPerLevel * level;
    // Both steps become positive, so a new choice also sends the disc right and down: level 3
    // gives 600 each way.
    spy = Value::number(200 * level);
    spx = Value::number(200 * level);
}

void StartMenu::next() {
    game_.handOver.gspeed = Value::number(sp);
    game_.handOver.gname1 = Value::text(find(kName1)->Text);
    // The added space means an empty name is handed over as " ", never as empty text.
    game_.handOver.gname2 = Value::text(find(kName2)->Text.get() + " ");
    halt = -1;
    game_.form5.show();
}

void StartMenu::help() {
    platform::Machine& m = machine();
    m.startHelpViewer(m.programFolder() + "/help.txt");
}

}  // namespace screens
