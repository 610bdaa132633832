#pragma once
// The headless backend: virtual time and time of day, events from a scenario script, sound
// cues and help viewers recorded instead of played. Script lines run whenever the program
// gives way or waits idle, so a run is fully deterministic.
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/platform.h"

namespace platform::headless {

// What the script works on: the program's screens, its variables outside any screen, the
// screen that names without a screen belong to, and how to start and step the program.
struct Program {
    std::vector<Form*> forms;
    std::map<std::string, Form::Var> globals;
    Form* defaultForm = nullptr;
    std::function<void()> start;
    std::function<void()> substep;  // on the default screen, which must be loaded
    std::function<void()> pass;
    // Hands player 1 or 2 to the computer ("easy", "normal", "hard") with a seed, or gives
    // it back ("off").
    std::function<void(int player, const std::string& strength, std::uint64_t seed)> computer;
};

class ScriptRunner : public Backend {
public:
    ScriptRunner(Program program, std::istream& script, std::ostream& out, std::ostream& err);
    // Runs the program under the script; returns the exit status (0, 1 or 2).
    int run();

    std::int64_t now() override { return now_; }
    void giveWay() override;
    void runIdle() override;
    int clockSecond() override;
    void playCue(const std::string& name) override { cues_.push_back(name); }
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string&) override { ++launches_; }

private:
    struct Event {
        enum class Type { KeyDown, KeyUp, Click, Text } type;
        int key = 0;
        std::string text;  // typed text, or FORM.CONTROL of a click
    };
    struct Ref;  // a name of the script, resolved

    void executeLine();
    void execute(const std::vector<std::string>& words);
    void handlePending();
    void advanceTo(std::int64_t moment);
    Ref resolve(const std::string& name);
    Control* controlByName(const std::string& formDotControl);
    std::string screensWords();
    [[noreturn]] void error(const std::string& message);
    void check(bool ok, const std::string& name, const std::string& actual, const std::string& expected);

    Program program_;
    std::istream& script_;
    std::ostream& out_;
    std::ostream& err_;
    int lineNo_ = 0;
    std::int64_t now_ = 0;
    std::int64_t clockOffset_;  // time of day at virtual time 0, in time units
    std::int64_t waitEnd_ = -1;
    int passesLeft_ = 0;
    int giveWays_ = 0;  // give-ways on the stack: a loop is in progress
    long long giveWayEntries_ = 0;
    std::deque<Event> pending_;
    std::vector<std::string> cues_;
    int launches_ = 0;
    bool failed_ = false;
};

}  // namespace platform::headless
