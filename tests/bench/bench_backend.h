#pragma once
// What the benchmarks run the game on: a machine bound to the thread and never run, so that
// only the rules are measured (time stands at its start, cues are dropped), and the puck kept
// in a rally in the middle of the rink.
#include "match/match_screen.h"
#include "platform/machine.h"

namespace bench {

class Stage : platform::InputSource, platform::Devices {
public:
    Stage() : machine_(*this, *this), binding_(machine_) {}

private:
    bool next(platform::Outside&) override { return false; }
    void playCue(const std::string&) override {}
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string&) override {}

    platform::Machine machine_;
    platform::Machine::Binding binding_;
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
