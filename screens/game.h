#pragma once
// The whole program: the hand-over variables and every screen, one object each for the run.
#include <vector>

#include "match/goal_dialog.h"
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

class Game {
public:
    Game();
    // Starts as the program does: the start menu is loaded and its disc loop runs.
    void start();
    std::vector<platform::Form*> forms() { return {&form1, &form2, &form4, &form5, &form6}; }

    HandOver handOver;
    match::MatchScreen form1;
    match::GoalDialog form2;
    screens::StartMenu form4;
    screens::Intro form5;
    screens::Results form6;
};
