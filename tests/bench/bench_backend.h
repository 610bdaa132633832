#pragma once
// What the benchmarks run the game on: time moves only when they move it, cues are dropped,
// and the puck is kept in a rally in the middle of the rink.
#include "match/match_screen.h"
#include "platform/platform.h"

namespace bench {

class Backend : public platform::Backend {
public:
    std::int64_t now() override { return t; }
    void giveWay() override {}
    void runIdle() override {}
    int clockSecond() override { return 25; }
    void playCue(const std::string&) override {}
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string&) override {}
    std::int64_t t = 0;
};

// Back to a rally in the middle of the rink whenever the puck nears an end or stops.
inline void keepRally(match::MatchScreen& m) {
    if (m.b->Left < 1000 || m.b->Left > 11000 || m.x == 0) {
        m.b->Left = 6000;
        m.b->Top = 4000;
        m.x = 300;
        m.y = 170;
    }
}

}  // namespace bench
