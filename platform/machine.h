#pragma once
// The virtual machine every run of the program lives in: virtual time and time of day, the
// queue of inputs, give-ways, idle waits and timers ticking at their moments. Whenever the
// program is parked (in a give-way or waiting idle) and the time granted to it has run out, it
// asks its source of inputs what happens next. A run is therefore a pure function of what its
// source sends and grants: a script, the real window's players, a recording or a network game.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/screens.h"

namespace platform {

// ---- The seam: what reaches the program from outside, and when --------------------------

// One input, as the program receives it.
struct Input {
    enum class Kind { KeyDown, KeyUp, Click, Text, Close };
    Kind kind;
    int key = 0;       // the virtual-key code of a key down or up
    std::string text;  // the typed text, or FORM.CONTROL of a click
    bool operator==(const Input&) const = default;
};

// Escape pressed, or the window closed: how a player asks to leave a replay or a network game.
bool asksToLeave(const Input& input);

// What a source may do while the program is parked at the moment now(). Inputs wait in a
// queue and are handled, in order, as soon as time is granted and before any of it passes.
class Outside {
public:
    virtual std::int64_t now() const = 0;  // in time units (kUnitsPerMs a millisecond)
    // Passes run so far (give-ways entered), and whether a loop is in progress now.
    virtual long long passes() const = 0;
    virtual bool inLoop() const = 0;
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

// What the program asks of the world besides inputs and time: sounds, its folder, the help
// viewer, the players' gamepads. The window plays them; a headless run notes them.
class Devices {
public:
    virtual ~Devices() = default;
    virtual void playCue(const std::string& name) = 0;
    virtual std::string programFolder() = 0;
    virtual void startHelpViewer(const std::string& file) = 0;
    virtual void setPadKeys(int /*player*/, const PlayerKeys& /*keys*/) {}
};

// Paces a run in real time: told before virtual time moves on to each moment (a timer's tick,
// the end of a grant). Without one a run goes as fast as it can.
class Pacer {
public:
    virtual void reach(std::int64_t moment) = 0;

protected:
    ~Pacer() = default;
};

// ---- The machine ----------------------------------------------------------------------------

class Machine final : private Outside {
public:
    Machine(InputSource& source, Devices& devices);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Binds the machine to the calling thread while it lives: the game's calls (give-way, cues,
    // the screens) reach this machine. Bindings nest; the previous one comes back at the end.
    class Binding {
    public:
        explicit Binding(Machine& machine);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        Machine* previous_;
    };

    enum class Ending { InputsOver, ProgramEnded };
    // Binds the machine, starts the program and runs it until its inputs are over or it ends;
    // whatever else the source or the program throws passes through.
    Ending run(const std::function<void()>& start);

    // Ends the run as the end of the inputs does once virtual time would pass this many
    // milliseconds: bounds the work of a run whose inputs come from a fuzzer.
    void endAtVirtualTime(std::int64_t ms) { timeLimit_ = ms * kUnitsPerMs; }
    void setSource(InputSource& source) { source_ = &source; }
    void setPacer(Pacer* pacer) { pacer_ = pacer; }
    // Loops in progress (give-ways on the stack).
    int loopsInProgress() const { return giveWays_; }
    long long passes() const override { return giveWayEntries_; }

    Screens& screens() { return screens_; }
    std::int64_t now() const override { return now_; }
    // Handles every pending input, then waits for the next pass moment while handling the
    // inputs that arrive meanwhile.
    void giveWay();
    // Waits for inputs and timers and handles them, until the program ends.
    void runIdle();
    int clockSecond() const;
    void playCue(const std::string& name) { devices_.playCue(name); }
    std::string programFolder() { return devices_.programFolder(); }
    void startHelpViewer(const std::string& file) { devices_.startHelpViewer(file); }
    void setPadKeys(int player, const PlayerKeys& keys) { devices_.setPadKeys(player, keys); }

    // A player outside the game (the computer opponent) takes its turn once a pass: the hook
    // runs at the start of every give-way and, while the program waits idle, at every pass
    // moment, so that it can also make the first move of a match. Empty: no hook.
    void setPassHook(std::function<void()> hook) { passHook_ = std::move(hook); }
    bool hasPassHook() const { return bool(passHook_); }

private:
    bool inLoop() const override { return giveWays_ > 0; }
    void setTimeOfDay(std::int64_t seconds) override;
    void send(Input input) override { queue_.push_back(std::move(input)); }
    void runUntil(std::int64_t moment) override;
    bool runPasses(int count) override;

    void askSource();
    void handleQueue();
    void advanceTo(std::int64_t moment);
    void runPassHook();

    InputSource* source_;
    Devices& devices_;
    Pacer* pacer_ = nullptr;
    Screens screens_;
    std::function<void()> passHook_;
    std::int64_t now_ = 0;
    std::int64_t clockOffset_;  // time of day at virtual time 0, in time units
    std::int64_t waitEnd_ = -1;
    std::int64_t timeLimit_ = INT64_MAX;
    int passesLeft_ = 0;
    int giveWays_ = 0;  // give-ways on the stack: a loop is in progress
    long long giveWayEntries_ = 0;
    std::deque<Input> queue_;
};

}  // namespace platform
