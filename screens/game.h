#pragma once
// The whole program: the hand-over variables and every screen, one object each for the run.
#include <vector>

#include "match/goal_dialog.h"
#include "match/match_host.h"
#include "match/match_screen.h"
#include "screens/intro.h"
#include "screens/results.h"
#include "screens/start_menu.h"

// Level, names and scores handed from screen to screen; they belong to no screen.
struct HandOver {
    platform::Value gspeed;
    platform::Value gname1;
    platform::Value gname2 = platform::Value::text("");
    platform::Value gscore1;
    platform::Value gscore2 = platform::Value::number(0);
};

class Game : private match::MatchHost {
public:
    // The rules the game plays by, as recordings note them. Bump it with every change that
    // alters how the game plays, so that older recordings are refused rather than replayed
    // into silent differences.
    static constexpr int kRules = 1;

    Game();
    // Starts as the program does: the start menu is loaded and its disc loop runs.
    void start();
    // The keys of player 1 (left) or 2 (right), which his gamepad and the computer press.
    static platform::PlayerKeys keysOf(int player) { return match::MatchScreen::playerKeys(player == 2); }
    std::vector<platform::Form*> forms() { return {&form1, &form2, &form4, &form5, &form6}; }
    // Its loaded screens from front to back, on the machine it plays on (none before it starts).
    const std::vector<platform::Form*>& stack();

    HandOver handOver;
    match::MatchScreen form1;
    match::GoalDialog form2;
    screens::StartMenu form4;
    screens::Intro form5;
    screens::Results form6;

private:
    double level() override { return handOver.gspeed.toNumber(); }
    std::string name1() override { return handOver.gname1.toText(); }
    std::string name2() override { return handOver.gname2.toText(); }
    void goalScored() override { form2.open(); }
    void matchOver(const platform::Value& score1, double score2) override;
};
