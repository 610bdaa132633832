#include "session/room_pacer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rooms/limits.h"

namespace session {

RoomPacer::RoomPacer(double perSecond, double burst)
    : perSecond_(perSecond), burst_(burst), allowance_(burst), refilledAt_(now_()) {}

// Its rate is a twentieth below the server's, for the two clocks measuring the same second apart
// and the pause rounded to a millisecond; its burst is half the server's, since messages held up
// on the way (a segment lost and sent again) reach the server together: the other half takes in
// what the link sent meanwhile, at its full rate for a second.
RoomPacer RoomPacer::forRoomServer() {
    return RoomPacer(0.95 * double(rooms::limits::kRate.byDefault), 0.5 * double(rooms::limits::kBurst.byDefault));
}

void RoomPacer::timeBy(Now now) {
    now_ = std::move(now);
    refilledAt_ = now_();
}

void RoomPacer::refill() {
    const auto now = now_();
    allowance_ = std::min(burst_, allowance_ + std::chrono::duration<double>(now - refilledAt_).count() * perSecond_);
    refilledAt_ = now;
}

int RoomPacer::msBeforeNext() {
    refill();
    return allowance_ >= 1 ? 0 : int(std::ceil((1 - allowance_) * 1000 / perSecond_));
}

void RoomPacer::spend() {
    refill();
    allowance_ -= 1;
}

}  // namespace session
