#include "platform/machine.h"

#include <algorithm>

#include "platform/form.h"
#include "platform/screens.h"

namespace platform {

namespace {

struct InputsOver {};  // the source has nothing more, or the time limit is reached

constexpr std::int64_t kUnitsPerSecond = 1000 * kUnitsPerMs;
constexpr std::int64_t kNoon = 12 * 3600;

// A clicked control by its FORM.CONTROL name, on a loaded screen.
Control* loadedControl(const std::string& formDotControl) {
    const auto dot = formDotControl.find('.');
    for (Form* f : Screens::get().order())
        if (f->name() == formDotControl.substr(0, dot)) return f->find(formDotControl.substr(dot + 1));
    return nullptr;
}

}  // namespace

bool asksToLeave(const Input& input) {
    return input.kind == Input::Kind::Close || (input.kind == Input::Kind::KeyDown && input.key == vk::Escape);
}

Machine::Machine(InputSource& source, Devices& devices)
    : source_(&source), devices_(devices), clockOffset_(kNoon * kUnitsPerSecond) {}

Machine::Ending Machine::run(const std::function<void()>& start) {
    setBackend(this);
    setPassHook({});
    Screens::get().reset();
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

int Machine::clockSecond() {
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
    auto& screens = Screens::get();
    for (;;) {
        std::int64_t due = screens.nextTimerDue();
        if (due < 0 || due > moment) break;
        if (due > now_) {
            if (pacer_) pacer_->reach(due);
            now_ = due;
        }
        screens.tickDueTimer(now_);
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
        auto& screens = Screens::get();
        switch (input.kind) {
        case Input::Kind::KeyDown: screens.keyDown(input.key); break;
        case Input::Kind::KeyUp: screens.keyUp(input.key); break;
        case Input::Kind::Text: screens.typeText(input.text); break;
        case Input::Kind::Click:
            // The control may have gone with its screen since the click was sent.
            if (Control* c = loadedControl(input.text)) screens.click(c);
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
            std::int64_t end = hasPassHook() ? std::min(waitEnd_, now_ + kPassPeriod) : waitEnd_;
            if (end == waitEnd_) waitEnd_ = -1;
            advanceTo(end);
            runPassHook();
            continue;
        }
        askSource();
    }
}

}  // namespace platform
