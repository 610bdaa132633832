#include "session/room_round_trip.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace session {

namespace {

using std::chrono::milliseconds;

constexpr auto kPingEvery = std::chrono::seconds(1);
// Pings not answered after so many later ones are forgotten.
constexpr std::size_t kPingsKept = 8;

}  // namespace

void RoomRoundTrip::timeBy(Now now) {
    now_ = std::move(now);
    due_ = now_();
}

void RoomRoundTrip::startAgain() {
    out_.clear();
    measured_ = false;
    ms_ = varianceMs_ = 0;
    due_ = now_();
}

std::optional<std::uint32_t> RoomRoundTrip::due() {
    const auto now = now_();
    if (now < due_) return std::nullopt;
    due_ = now + kPingEvery;
    out_[next_] = now;
    if (out_.size() > kPingsKept) out_.erase(out_.begin());
    return next_++;
}

int RoomRoundTrip::msUntilDue() const {
    return int(std::max<long long>(0, std::chrono::duration_cast<milliseconds>(due_ - now_()).count()));
}

// The first answer sets the measure; each later one moves it an eighth of the way, and its
// variation as much.
void RoomRoundTrip::answered(std::uint32_t number) {
    const auto sent = out_.find(number);
    if (sent == out_.end()) return;
    const double sample = std::chrono::duration<double, std::milli>(now_() - sent->second).count();
    out_.erase(out_.begin(), std::next(sent));
    if (!measured_) {
        measured_ = true;
        ms_ = sample;
        varianceMs_ = sample / 2;
        return;
    }
    varianceMs_ = varianceMs_ * 7 / 8 + std::abs(sample - ms_) / 8;
    ms_ = ms_ * 7 / 8 + sample / 8;
}

int RoomRoundTrip::ms() const { return int(std::lround(ms_)); }
int RoomRoundTrip::varianceMs() const { return int(std::lround(varianceMs_)); }

}  // namespace session
