#include "platform/machine.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/form.h"

namespace platform {

namespace {

struct InputsOver {};  // the source has nothing more, or the time limit is reached

constexpr std::int64_t kUnitsPerSecond = 1000 * kUnitsPerMs;
constexpr std::int64_t kNoon = 12 * 3600;

// The machine each thread runs (none outside a run or a binding).
thread_local Machine* bound = nullptr;

// A clicked control by its FORM.CONTROL name, on a loaded screen.
Control* loadedControl(const Screens& screens, const std::string& formDotControl) {
    const auto dot = formDotControl.find('.');
    for (Form* f : screens.order())
        if (f->name() == formDotControl.substr(0, dot)) return f->find(formDotControl.substr(dot + 1));
    return nullptr;
}

}  // namespace

Machine* boundMachine() { return bound; }

Machine& machine() {
    if (!bound) throw std::logic_error("no machine runs the program on this thread");
    return *bound;
}

Screens& screens() { return machine().screens(); }

const Screens& shownScreens() {
    static const Screens none;
    return bound ? bound->screens() : none;
}

void giveWay() { machine().giveWay(); }
int clockSecond() { return machine().clockSecond(); }
void playCue(const std::string& name) { machine().playCue(name); }
void endProgram() { throw ProgramEnd{}; }

bool takeSceneChange() { return bound && std::exchange(bound->screens().changed, false); }

void markSceneChanged() {
    if (bound) bound->screens().changed = true;
}

Machine::Binding::Binding(Machine& machine) : previous_(std::exchange(bound, &machine)) {}
Machine::Binding::~Binding() { bound = previous_; }

bool asksToLeave(const Input& input) {
    return input.kind == Input::Kind::Close || (input.kind == Input::Kind::KeyDown && input.key == vk::Escape);
}

Machine::Machine(InputSource& source, Devices& devices)
    : source_(&source), devices_(devices), clockOffset_(kNoon * kUnitsPerSecond) {}

Machine::Ending Machine::run(const std::function<void()>& start) {
    Binding binding(*this);
    // The computer's turns belong to one run.
    struct Unhook {
        Machine& m;
        ~Unhook() { m.passHook_ = {}; }
    } unhook{*this};
    passHook_ = {};
    try {
        start();
        runIdle();
    } catch (const InputsOver&) {
        return Ending::InputsOver;
    } catch (const ProgramEnd&) {
        return Ending::ProgramEnded;
    }
    return Ending::InputsOver;  // (runIdle returns only by throwing)
}

int Machine::clockSecond() const {
    std::int64_t t = clockOffset_ + now_;
    std::int64_t s = t / kUnitsPerSecond - (t % kUnitsPerSecond < 0 ? 1 : 0);
    return int(((s % 60) + 60) % 60);
}

void Machine::setTimeOfDay(std::int64_t seconds) { clockOffset_ = seconds * kUnitsPerSecond - now_; }

void Machine::runUntil(std::int64_t moment) {
    waitEnd_ = moment;
    handleQueue();
}

bool Machine::runPasses(int count) {
    // The queued inputs come first: a direction key may be what starts the loop.
    const long long entries = giveWayEntries_;
    passesLeft_ = count;
    handleQueue();
    return giveWays_ > 0 || giveWayEntries_ != entries;
}

void Machine::askSource() {
    if (!source_->next(*this)) throw InputsOver{};
}

void Machine::advanceTo(std::int64_t moment) {
    if (moment > timeLimit_) throw InputsOver{};
    for (;;) {
        std::int64_t due = screens_.nextTimerDue();
        if (due < 0 || due > moment) break;
        if (due > now_) {
            if (pacer_) pacer_->reach(due);
            now_ = due;
        }
        screens_.tickDueTimer(now_);
    }
    if (moment > now_) {
        if (pacer_) pacer_->reach(moment);
        now_ = moment;
    }
}

void Machine::handleQueue() {
    while (!queue_.empty()) {
        Input input = queue_.front();
        queue_.pop_front();
        switch (input.kind) {
        case Input::Kind::KeyDown: screens_.keyDown(input.key); break;
        case Input::Kind::KeyUp: screens_.keyUp(input.key); break;
        case Input::Kind::Text: screens_.typeText(input.text); break;
        case Input::Kind::Click:
            // The control may have gone with its screen since the click was sent.
            if (Control* c = loadedControl(screens_, input.text)) screens_.click(c);
            break;
        case Input::Kind::Close: endProgram();
        }
    }
}

void Machine::giveWay() {
    ++giveWays_;
    ++giveWayEntries_;
    struct Leave {
        int& n;
        ~Leave() { --n; }
    } leave{giveWays_};
    const std::int64_t deadline = now_ + kPassPeriod;
    runPassHook();
    handleQueue();
    for (;;) {
        if (passesLeft_ > 0) {
            advanceTo(deadline);
            --passesLeft_;
            return;
        }
        if (waitEnd_ >= 0) {
            if (waitEnd_ >= deadline) {
                advanceTo(deadline);
                if (waitEnd_ == deadline) waitEnd_ = -1;
                return;
            }
            advanceTo(waitEnd_);
            waitEnd_ = -1;
            continue;
        }
        askSource();
    }
}

void Machine::runIdle() {
    handleQueue();
    for (;;) {
        if (passesLeft_ > 0) {
            // The loop ended during its passes: the rest of that time still passes.
            waitEnd_ = now_ + passesLeft_ * kPassPeriod;
            passesLeft_ = 0;
        }
        if (waitEnd_ >= 0) {
            // With a pass hook the wait goes by in pass periods, the hook taking its turn after each.
            std::int64_t end = passHook_ ? std::min(waitEnd_, now_ + kPassPeriod) : waitEnd_;
            if (end == waitEnd_) waitEnd_ = -1;
            advanceTo(end);
            runPassHook();
            continue;
        }
        askSource();
    }
}

void Machine::runPassHook() {
    // A copy: the turn may hand the computer over and so replace the hook while it runs.
    if (auto hook = passHook_) hook();
}

}  // namespace platform
