#include "session/lockstep.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/input_words.h"

namespace session {

namespace {

using Clock = std::chrono::steady_clock;
using platform::Input;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr double kTickMs = 1000.0 / platform::kPassesPerSecond;
// The input delay drops by a tick at most this often, so that a moment's good luck on the
// network does not make the next tick wait.
constexpr std::uint32_t kTicksBeforeLowerDelay = 10;
// The other machine runs no further ahead than both input delays: anything later is foreign.
constexpr std::uint32_t kFurthestAhead = 2 * wire::kMostInputDelay + kTicksPerDigest;
// A watcher runs this many ticks behind the inputs it has, so that the match it shows flows
// evenly however the players' messages come; with more than kWatcherSlack ticks more it has
// fallen behind, and runs them at full speed.
constexpr std::uint32_t kWatcherBehind = 3, kWatcherSlack = 4;

// An idle tick: 33, 33 or 34 ms, so that three of them are three passes and every wait is in
// whole milliseconds.
std::int64_t idleTick(std::uint32_t tick) { return (tick % 3 == 2 ? 34 : 33) * platform::kUnitsPerMs; }


}  // namespace

Lockstep::Lockstep(platform::Link& link, platform::InputSource& local, Setup setup)
    : link_(link), local_(local), setup_(std::move(setup)), delay_(setup_.inputDelay), lastHeard_(Clock::now()) {}

bool Lockstep::next(platform::Outside& shared) {
    shared_ = &shared;
    if (!started_) {
        started_ = true;
        shared.setTimeOfDay(setup_.timeOfDay);
        lastHeard_ = Clock::now();
        const bool history = !setup_.history.empty();
        absorb(std::move(setup_.history));
        if (history && !catchingUp())
            if (const auto told = std::exchange(setup_.caughtUp, {})) told(tick_);
    }
    if (end_ != End::Playing) return false;
    if (catchingUp()) {
        // The history's ticks run at once, the local source not asked.
        if (!runTick()) return false;
        if (!catchingUp()) {
            feedLogged();
            // Told once: a loop's passes run the last ticks of the history from within this one.
            if (const auto told = std::exchange(setup_.caughtUp, {})) told(tick_);
        }
        return end_ == End::Playing;
    }
    const bool asked = ticksAsked_ > 0 || momentAsked_ > shared.now();
    if (!asked && !local_.next(*this)) leaving_ = true;
    if (leaving_) {
        stop(End::LeftHere);
        leave();
        return false;
    }
    if (ticksAsked_ > 0 || momentAsked_ > shared.now()) {
        // Taken before the tick runs: its time may run the next ticks at once (see runTick).
        if (ticksAsked_ > 0) --ticksAsked_;
        if (!runTick()) return false;
    }
    return end_ == End::Playing;
}

// The history's own messages are this machine's as it sent them; the other seats' wait to be
// taken in tick by tick, as they came.
void Lockstep::absorb(MatchLog history) {
    std::array<std::uint32_t, 3> ticks{};  // each seat's logged ticks end here
    for (SeatMessage& logged : history) {
        const std::optional<wire::Message> message = wire::decode(logged.bytes);
        if (!message || std::holds_alternative<wire::Hello>(*message) ||
            std::holds_alternative<wire::Welcome>(*message))
            continue;
        const auto* tick = std::get_if<wire::Tick>(&*message);
        if (tick) ticks[std::size_t(logged.seat)] = tick->tick + 1;
        if (logged.seat != setup_.seat) {
            logged_.push_back(std::move(logged));
        } else if (tick && tick->tick == sentUpTo_) {
            inputs_[std::size_t(setup_.seat)][tick->tick] = tick->inputs;
            delay_ = tick->delay;
            ++sentUpTo_;
        } else if (const auto* clock = std::get_if<wire::Clock>(&*message)) {
            clocks_[clock->tick] = clock->timeOfDay;
        } else if (const auto* digest = std::get_if<wire::Digest>(&*message)) {
            digests_[std::size_t(setup_.seat)][digest->tick] = digest->hash;
        }
    }
    caughtUpAt_ = watching() ? std::min(ticks[kHostSeat], ticks[kGuestSeat]) : sentUpTo_;
}

bool Lockstep::theirsBefore(std::uint32_t tick) const {
    for (int seat : {kHostSeat, kGuestSeat})
        if (seat != setup_.seat && next_[std::size_t(seat)] < tick) return false;
    return true;
}

// The history's messages of the other seats, taken in until their inputs for the next tick
// but one are in (all of them once the history is replayed).
void Lockstep::feedLogged() {
    while (!logged_.empty() && (!catchingUp() || !theirsBefore(tick_ + 2))) {
        const SeatMessage logged = std::move(logged_.front());
        logged_.pop_front();
        take(logged.seat, logged.bytes);
    }
}

// ---- What the local source does --------------------------------------------------------------

void Lockstep::setTimeOfDay(std::int64_t seconds) {
    // The host's time of day is the game's; a guest's own clock is not asked.
    if (setup_.seat == kHostSeat) clockAsked_ = ((seconds % wire::kSecondsPerDay) + wire::kSecondsPerDay) % wire::kSecondsPerDay;
}

void Lockstep::send(Input input) {
    if (platform::asksToLeave(input) || (setup_.leaves && setup_.leaves(input))) {
        leaving_ = true;
        return;
    }
    if (watching()) return;  // a watcher does not play
    if (input.kind != Input::Kind::Text) {
        if (input.key >= 0 && input.key <= int(platform::kMaxKeyCode) && input.text.size() <= wire::kLongestInputText)
            pending_.push_back(std::move(input));
        return;
    }
    // Typed text goes in pieces a message can hold, of shown characters only.
    std::string piece;
    for (std::size_t i = 0; i < input.text.size();) {
        const std::size_t n = platform::shownCharacter(std::string_view(input.text).substr(i));
        if (n == 0) {
            ++i;
            continue;
        }
        if (piece.size() + n > wire::kLongestInputText) pending_.push_back({Input::Kind::Text, 0, std::exchange(piece, {})});
        piece.append(input.text, i, n);
        i += n;
    }
    if (!piece.empty()) pending_.push_back({Input::Kind::Text, 0, std::move(piece)});
}

std::int64_t Lockstep::now() const {
    return momentAsked_ >= 0 && momentAsked_ <= shared_->now() ? momentAsked_ : shared_->now();
}

void Lockstep::runUntil(std::int64_t moment) { momentAsked_ = moment; }

bool Lockstep::runPasses(int count) {
    // Passes count on from where the game stands.
    momentAsked_ = -1;
    ticksAsked_ = std::max(count, 0);
    return true;
}

// ---- Ticks -----------------------------------------------------------------------------------

bool Lockstep::runTick() {
    if (setup_.realTime && !catchingUp()) keepRealTime();
    digestIfDue();
    if (end_ != End::Playing) return false;
    if (!watching()) {
        if (!catchingUp()) adaptDelay();
        sendAhead();
    }
    if (!waitForTheirs()) return false;
    lastTickAt_ = Clock::now();
    platform::Outside& shared = *shared_;
    if (auto clock = clocks_.find(tick_); clock != clocks_.end()) {
        shared.setTimeOfDay(clock->second);
        clocks_.erase(clock);
    }
    // The host's inputs first, then the guest's: the same order on both machines.
    for (int seat : {kHostSeat, kGuestSeat}) {
        auto& all = inputs_[std::size_t(seat)];
        for (const Input& input : all[tick_])
            for (Input& given : setup_.seatInputs(seat, input)) shared.send(std::move(given));
        all.erase(tick_);
    }
    // The tick is done once its inputs are handed over. A handler among them may start a loop,
    // whose passes give way within this tick's time and so run the next ticks from here.
    const std::uint32_t tick = tick_++;
    ++figures_.ticks;
    if (shared.inLoop()) shared.runPasses(1);
    else shared.runUntil(shared.now() + idleTick(tick));
    return true;
}

// Our inputs so far go out for the tick the input delay ahead; a grown delay sends empty
// ticks to fill the gap, a shrunk one holds the inputs until the schedule catches up.
void Lockstep::sendAhead() {
    while (sentUpTo_ <= tick_ + std::uint32_t(delay_)) {
        if (clockAsked_ >= 0) {
            clocks_[sentUpTo_] = std::uint32_t(clockAsked_);
            wire::send(link_, wire::Clock{sentUpTo_, std::uint32_t(clockAsked_)});
            clockAsked_ = -1;
        }
        const auto count = std::min(pending_.size(), wire::kMostInputsPerTick);
        wire::Tick tick{sentUpTo_, delay_, {pending_.begin(), pending_.begin() + std::ptrdiff_t(count)}};
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(count));
        wire::send(link_, tick);
        inputs_[std::size_t(setup_.seat)][sentUpTo_] = std::move(tick.inputs);
        ++sentUpTo_;
    }
}

bool Lockstep::waitForTheirs() {
    const auto start = Clock::now();
    bool waited = false;
    for (;;) {
        // What has arrived so far, the history's first; once the other machine went, the link
        // says so every time.
        feedLogged();
        for (platform::Link::Arrival a = logged_.empty() ? link_.receive(0) : platform::Link::Arrival{};
             a.kind != platform::Link::Arrival::Kind::Nothing; a = link_.receive(0)) {
            take(a);
            if (a.kind == platform::Link::Arrival::Kind::Gone) break;
        }
        if (end_ != End::Playing) return false;
        // (A watcher runs all that was played once the match is over.)
        const bool holdBack = watching() && !catchingUp() && !over_;
        if (theirsBefore(tick_ + 1 + (holdBack ? kWatcherBehind : 0))) break;
        if (over_) {
            stop(End::OtherLeft);
            return false;
        }
        waited = true;
        const auto now = Clock::now();
        // While a dropped connection may come back the match waits; a watcher waits as long as
        // the room is there.
        if (watching() || link_.away()) lastHeard_ = now;
        if (now - lastHeard_ > milliseconds(link_.silenceLostAfterMs())) {
            stop(End::Lost);
            return false;
        }
        if (waiting_.meanwhile) {
            if (waiting_.meanwhile(duration_cast<milliseconds>(now - start))) {
                leaving_ = true;
                stop(End::LeftHere);
                leave();
                return false;
            }
            take(link_.receive(1));
        } else {
            take(link_.receive(20));
        }
    }
    if (waited) {
        // The wait is the schedule's to keep: it falls back by as much rather than catching up.
        const auto waitedFor = duration_cast<std::chrono::microseconds>(Clock::now() - start);
        fallBack(waitedFor);
        ++figures_.waitedTicks;
        figures_.waited += waitedFor;
        if (waiting_.over) waiting_.over();
    }
    return true;
}

// A tick runs when its moment has come in real time, the other machine's inputs taken in
// meanwhile; after a stall the schedule starts again rather than catching up.
void Lockstep::keepRealTime() {
    const auto virtualNow = std::chrono::microseconds(shared_->now() * 1000 / platform::kUnitsPerMs);
    // A watcher that fell behind the players catches up at full speed.
    const bool behind = watching() && theirsBefore(tick_ + kWatcherBehind + kWatcherSlack + 1);
    if (tick_ == 0 || behind || Clock::now() - (origin_ + virtualNow) > std::chrono::milliseconds(34))
        origin_ = Clock::now() - virtualNow;
    for (auto left = origin_ + virtualNow - Clock::now(); left > Clock::duration::zero() && end_ == End::Playing;
         left = origin_ + virtualNow - Clock::now())
        take(link_.receive(int(duration_cast<milliseconds>(left).count())));
}

void Lockstep::fallBack(std::chrono::microseconds by) {
    if (setup_.fallBack) setup_.fallBack(by);
    else origin_ += by;
}

// Two machines that keep real time each run a tick at their own moment. The one ahead would
// wait for the other's inputs at every tick; so, from the tick each message was sent at and
// half the round trip, each machine finds how far ahead it runs, and falls back a
// millisecond at a time until the two run their ticks together.
void Lockstep::keepInStep(const wire::Tick& theirs) {
    if (!setup_.live && !setup_.realTime) return;
    const double ticksAgo = duration_cast<std::chrono::microseconds>(Clock::now() - lastTickAt_).count() / 1000.0 / kTickMs;
    const double ours = tick_ - 1 + std::min(ticksAgo, 1.0);
    const double theirsNow = double(theirs.tick) - theirs.delay + link_.roundTripMs() / 2.0 / kTickMs;
    if (ours - theirsNow > 0.25) fallBack(milliseconds(1));
}

// ---- What arrives ----------------------------------------------------------------------------

void Lockstep::take(const platform::Link::Arrival& arrival) {
    using Kind = platform::Link::Arrival::Kind;
    if (arrival.kind == Kind::Gone) {
        if (watching())
            over_ = true;
        else
            stop(End::Lost);
    }
    if (arrival.kind != Kind::Datagram) return;
    if (!watching()) return take(kHostSeat + kGuestSeat - setup_.seat, arrival.bytes);
    // A watcher's come after their seat's byte.
    if (std::optional<SeatMessage> frame = readFrame(arrival.bytes))
        take(frame->seat, frame->bytes);
    else
        ++figures_.dropped;
}

void Lockstep::take(int seat, std::span<const std::uint8_t> bytes) {
    lastHeard_ = Clock::now();
    if (std::optional<wire::Message> message = wire::decode(bytes))
        handle(seat, *message);
    else ++figures_.dropped;
}

void Lockstep::handle(int seat, const wire::Message& message) {
    const auto inTurn = [this](std::uint32_t tick) { return tick >= tick_ && tick <= tick_ + kFurthestAhead; };
    std::uint32_t& next = next_[std::size_t(seat)];
    auto& digests = digests_[std::size_t(seat)];
    if (const auto* tick = std::get_if<wire::Tick>(&message); tick && tick->tick == next && inTurn(tick->tick)) {
        inputs_[std::size_t(seat)][tick->tick] = tick->inputs;
        ++next;
        if (!watching()) keepInStep(*tick);
    } else if (const auto* clock = std::get_if<wire::Clock>(&message);
               clock && seat == kHostSeat && clock->tick == next && inTurn(clock->tick)) {
        clocks_[clock->tick] = clock->timeOfDay;
    } else if (const auto* digest = std::get_if<wire::Digest>(&message);
               digest && digest->tick % kTicksPerDigest == 0 && digest->tick > 0 &&
               (ourDigests_.count(digest->tick) || inTurn(digest->tick)) && !digests.count(digest->tick)) {
        digests[digest->tick] = digest->hash;
        compareDigests();
    } else if (std::holds_alternative<wire::Bye>(message)) {
        if (watching())
            over_ = true;
        else
            stop(End::OtherLeft);
    } else if (const auto* refuse = std::get_if<wire::Refuse>(&message)) {
        // The other machine stopped the match, and says why.
        stop(End::Differs, refuse->reason);
    } else {
        ++figures_.dropped;  // out of turn: replayed, or from another match
    }
}

void Lockstep::digestIfDue() {
    if (tick_ == 0 || tick_ % kTicksPerDigest != 0 || ourDigests_.count(tick_)) return;
    const std::uint64_t hash = setup_.digest();
    ourDigests_[tick_] = hash;
    // (One the history holds went out before.)
    if (!watching() && !digests_[std::size_t(setup_.seat)].count(tick_)) wire::send(link_, wire::Digest{tick_, hash});
    compareDigests();
    // A digest the other machine never answers is not kept for ever.
    while (ourDigests_.size() > kFurthestAhead) ourDigests_.erase(ourDigests_.begin());
}

// Each seat's digests against this machine's: its own from the history too, so that a replay
// that went another way than the match stops there.
void Lockstep::compareDigests() {
    for (auto& digests : digests_) {
        for (auto theirs = digests.begin(); theirs != digests.end();) {
            auto ours = ourDigests_.find(theirs->first);
            if (ours == ourDigests_.end()) {
                ++theirs;
                continue;
            }
            if (ours->second != theirs->second && end_ == End::Playing) {
                const std::string why = (watching() ? "the game watched differs from the players' from tick "
                                                    : "the games on the two machines differ from tick ") +
                                        std::to_string(ours->first);
                if (!watching()) wire::send(link_, wire::Refuse{why});
                stop(End::Differs, why);
            }
            theirs = digests.erase(theirs);
        }
    }
}

// The inputs must reach the other machine before their tick is due there: half the round
// trip, its variation and a little more, in whole ticks.
void Lockstep::adaptDelay() {
    const double needMs = link_.roundTripMs() / 2.0 + link_.roundTripVarianceMs() + 4;
    const int need = std::clamp(int(std::ceil(needMs / kTickMs)), wire::kLeastInputDelay, wire::kMostInputDelay);
    if (need > delay_) {
        ++delay_;
        delayChanged_ = tick_;
    } else if (need == delay_) {
        delayChanged_ = tick_;
    } else if (tick_ - delayChanged_ >= kTicksBeforeLowerDelay) {
        --delay_;
        delayChanged_ = tick_;
    }
    figures_.inputDelay = delay_;
    figures_.delaySum += delay_;
    figures_.mostInputDelay = std::max(figures_.mostInputDelay, delay_);
}

// ---- Ending ----------------------------------------------------------------------------------

void Lockstep::stop(End why, std::string detail) {
    if (end_ != End::Playing) return;
    end_ = why;
    detail_ = std::move(detail);
}

void Lockstep::leave() {
    if (gone_) return;
    gone_ = true;
    if (!watching() && (end_ == End::Playing || end_ == End::LeftHere)) wire::send(link_, wire::Bye{});
    link_.letGo();
}

std::string Lockstep::endMessage() const {
    switch (end_) {
    case End::OtherLeft: return "the other player left";
    case End::Lost: {
        // The link may know better: a room server that shuts down says so.
        const std::string farewell = link_.farewell();
        return farewell.empty() ? "the connection to the other player was lost" : farewell;
    }
    case End::Differs: return "the match stopped: " + detail_;
    default: return "";
    }
}


}  // namespace session
