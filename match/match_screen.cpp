// The match screen's opening and closing, the game loop and the end of a match.
#include "match/match_screen.h"

#include "platform/platform.h"
#include "rink/geometry.h"
#include "rink/names.h"

namespace match {

MatchScreen::MatchScreen(MatchHost& host) : Form(rink::names::kMatch), host_(host) {
    bind("running", &running);
    bind("KH", &KH);
    bind("x", &x);
    bind("y", &y);
    bind("speed", &speed);
    bind("rl", &rl);
    bind("rr", &rr);
    bind("gg", &gg);
    bind("score1", &score1);
    bind("score2", &score2);
    bind("run", &run);
    bind("RUNR", &RUNR);
    bind("DIR", &DIR);
    bind("DIR2", &DIR2);
    bind("lel", &lel);
    bind("ler", &ler);
    bind("teh", &teh);
    bind("tah", &tah);
    bind("LELR", &LELR);
    bind("LERR", &LERR);
    bind("TEHR", &TEHR);
    bind("TAHR", &TAHR);
    bind("ulx", &ulx);
    bind("uly", &uly);
    bind("urx", &urx);
    bind("ury", &ury);
    bind("dlx", &dlx);
    bind("dly", &dly);
    bind("drx", &drx);
    bind("dry", &dry);
    bind("rndy", &rndy);
}

// The order matters: the tests need the resolved segments, serve() reads gg, and sbmove comes last
// because it can stay in the loop until `running` is no longer True.
void MatchScreen::onLoad() {
    resolveRink();
    resolveMallets();
    KH = true;
    gg = -1;
    rl = rink::kMalletSpeed;
    rr = rink::kMalletSpeed;
    speed = host_.level();
    pl1->Caption = host_.name1();
    pl2->Caption = host_.name2();
    resetPlay();
    sbmove();
}

void MatchScreen::resetPlay() {
    x = 0;
    y = 0;
    lel = ler = teh = tah = true;
    run = false;
    LELR = LERR = TEHR = TAHR = true;
    RUNR = false;
    serve();
    malletsHome();
    showScores();
}

// Ends the game loop: sbmove finds False at its next check and stops.
void MatchScreen::onUnload() { running = Value::boolean(false); }

void MatchScreen::malletsHome() {
    l->Top = shl->Top;
    l->Left = shl->Left;
    r->Top = shr->Top;
    r->Left = shr->Left;
}

void MatchScreen::showScores() {
    Label1->Caption = score1.toText();
    Label2->Caption = Value::number(score2).toText();
}

void MatchScreen::sbmove() {
    if (looping_) return;
    looping_ = true;
    // Clears looping_ on every way out, an exception included; left set, it would make each later
    // sbmove return at once.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{looping_};
    // Only True itself keeps the loop going: no value and False both stop it.
    while (running.kind() != Value::Kind::Text && running.toNumber() == -1) {
        pass();
        platform::giveWay();
    }
}

void MatchScreen::pass() {
    KH = true;
    for (int step = 0; step < rink::kSubsteps; ++step) substep();
}

// The puck moves before the tests and the mallets after them, so hits are judged by where the
// mallets stood after the previous sub-step. Edge tests follow face tests, so a chord hit replaces
// the x a face gave. At x = 80 a sub-step moves the puck 20, and the five of a pass 100.
void MatchScreen::substep() {
    float left = float(b->Left + x / 4);
    float top = float(b->Top + y / 4);
    b->Left = left;
    b->Top = top;
    rinkTests();
    faceTests();
    edgeTests();
    malletSteps();
}

// The scores are handed over while the screen is still open; closing comes last.
void MatchScreen::endOfMatch() {
    host_.matchOver(score1, score2);
    close();
}

}  // namespace match
