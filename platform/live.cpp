#include "platform/live.h"

#include <algorithm>

#include "platform/screens.h"

namespace platform {

namespace {

constexpr std::int64_t kMs = kUnitsPerMs;
// While the program idles with a player outside the game (the computer), time goes by in
// steps of about a pass, so that it takes its turn at the game's pace.
constexpr std::int64_t kIdleTurn = kPassPeriod / kMs * kMs;
// An idle program is granted the time that went by at least once a second.
constexpr std::int64_t kIdleStep = 1000 * kMs;

}  // namespace

void LivePlay::keepPace(std::int64_t moment) {
    if (!started_ || virtualNow() - moment > kPassPeriod) origin_ = realNow() - moment;
    started_ = true;
}

bool LivePlay::next(Outside& outside) {
    const std::int64_t now = outside.now();
    if (!started_) outside.setTimeOfDay(timeOfDay());
    keepPace(now);
    auto handOver = [&] {
        for (Input& input : inputs_) outside.send(std::move(input));
        inputs_.clear();
    };
    if (outside.inLoop()) {
        // Inputs that arrive during a pass period are handled before the next pass.
        waitFor(now + kPassPeriod, false);
        handOver();
        passing();
        outside.runPasses(1);
        return true;
    }
    if (machine().hasPassHook()) {
        waitFor(now + kIdleTurn, false);
        handOver();
        outside.runUntil(now + kIdleTurn);
        return true;
    }
    // Idle: time passes up to the moment an input arrives, which is then handled at once.
    if (!inputs_.empty()) {
        handOver();
        outside.runUntil(now);
        return true;
    }
    std::int64_t until = now + kIdleStep;
    if (std::int64_t due = screens().nextTimerDue(); due >= 0 && due < until)
        until = now + std::max<std::int64_t>(0, (due - now + kMs - 1) / kMs * kMs);
    waitFor(until, true);
    if (!inputs_.empty()) until = now + std::clamp<std::int64_t>(virtualNow() - now, 0, until - now) / kMs * kMs;
    outside.runUntil(until);
    return true;
}

}  // namespace platform
