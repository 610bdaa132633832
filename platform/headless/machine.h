#pragma once
// The headless virtual machine: virtual time and time of day, the queue of inputs, give-ways,
// idle waits and timers ticking at their moments; sound cues and help viewers are recorded
// instead of played. It knows no scripts: whenever the program is parked (in a give-way or
// waiting idle) and the time granted to it has run out, it asks its source of inputs what
// happens next, so a run is fully deterministic.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::headless {

// ---- The seam: what reaches the program from outside, and when --------------------------

// One input, as the program receives it.
struct Input {
    enum class Kind { KeyDown, KeyUp, Click, Text };
    Kind kind;
    int key = 0;       // the virtual-key code of a key down or up
    std::string text;  // the typed text, or FORM.CONTROL of a click
};

// What a source may do while the program is parked at the moment now(). Inputs wait in a
// queue and are handled, in order, as soon as time is granted and before any of it passes.
class Outside {
public:
    virtual std::int64_t now() const = 0;  // in time units (kUnitsPerMs a millisecond)
    // The local time of day from now on, in seconds after midnight; it advances with time.
    virtual void setTimeOfDay(std::int64_t seconds) = 0;
    virtual void send(Input input) = 0;
    // Grants time up to `moment` (at least now()): timers due by then tick, a loop in progress
    // passes at its pace.
    virtual void runUntil(std::int64_t moment) = 0;
    // Grants the loop in progress `count` more passes; false when no loop is in progress, nor
    // started by the queued inputs.
    virtual bool runPasses(int count) = 0;

protected:
    ~Outside() = default;
};

// Where the inputs come from: a script, a recording, or the players of a network game. What
// crossed the seam is recorded by wrapping a source and the Outside it is handed.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Called while the program is parked and no time is granted; false once nothing more will
    // come, which ends the run. Returning without granting time is asking to be called again.
    virtual bool next(Outside& outside) = 0;
};

// ---- The machine ----------------------------------------------------------------------------

class Machine final : public Backend, private Outside {
public:
    explicit Machine(InputSource& source);

    enum class Ending { InputsOver, ProgramEnded };
    // Makes this the backend, starts the program and runs it until its inputs are over or it
    // ends; whatever else the source or the program throws passes through.
    Ending run(const std::function<void()>& start);

    // Ends the run as the end of the inputs does once virtual time would pass this many
    // milliseconds: bounds the work of a run whose inputs come from a fuzzer.
    void endAtVirtualTime(std::int64_t ms) { timeLimit_ = ms * kUnitsPerMs; }
    // Loops in progress (give-ways on the stack).
    int loopsInProgress() const { return giveWays_; }
    // The sound cues asked for since the last call, in order.
    std::vector<std::string> takeCues();
    int helpViewerLaunches() const { return launches_; }

    std::int64_t now() override { return now_; }
    void giveWay() override;
    void runIdle() override;
    int clockSecond() override;
    void playCue(const std::string& name) override { cues_.push_back(name); }
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string&) override { ++launches_; }

private:
    std::int64_t now() const override { return now_; }
    void setTimeOfDay(std::int64_t seconds) override;
    void send(Input input) override { queue_.push_back(std::move(input)); }
    void runUntil(std::int64_t moment) override;
    bool runPasses(int count) override;

    void askSource();
    void handleQueue();
    void advanceTo(std::int64_t moment);

    InputSource& source_;
    std::int64_t now_ = 0;
    std::int64_t clockOffset_;  // time of day at virtual time 0, in time units
    std::int64_t waitEnd_ = -1;
    std::int64_t timeLimit_ = INT64_MAX;
    int passesLeft_ = 0;
    int giveWays_ = 0;  // give-ways on the stack: a loop is in progress
    long long giveWayEntries_ = 0;
    std::deque<Input> queue_;
    std::vector<std::string> cues_;
    int launches_ = 0;
};

}  // namespace platform::headless
