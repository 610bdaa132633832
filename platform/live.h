#pragma once
// Live play, in a window or a web page: the players' inputs handed over as they arrive, and
// time granted as real time goes by. The backend says how to wait; the pace is the same for all.
// It follows real time: outside the deterministic line (HACKING.md).
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace platform {

class LivePlay : public InputSource {
public:
    // Waits in real time for the next moment the program must act at, collecting the players'
    // inputs meanwhile, then hands them over and grants the time.
    bool next(Outside& outside) final;

protected:
    ~LivePlay() override = default;
    // Real time, in time units.
    virtual std::int64_t realNow() const = 0;
    // Takes the players' events (into inputs_) and draws what changed, until real time reaches
    // `moment` (in virtual time) or, when `orInput`, an input has arrived.
    virtual void waitFor(std::int64_t moment, bool orInput) = 0;
    // The local time of day, in seconds after midnight, when live play starts.
    virtual std::int64_t timeOfDay() = 0;
    // A pass is about to run.
    virtual void passing() {}

    std::int64_t virtualNow() const { return realNow() - origin_; }
    // Real time follows virtual time from the first moment on. After a stall (a slow machine, a
    // window dragged, a page in the background) the schedule restarts rather than catching up.
    void keepPace(std::int64_t moment);

    std::vector<Input> inputs_;  // arrived, not yet handed over
    bool started_ = false;
    std::int64_t origin_ = 0;  // the real moment of virtual time 0, in time units
};

}  // namespace platform
