#pragma once
// One match on two machines. Both run the same game from the same inputs at the same ticks,
// and only inputs cross the network: a machine's own player's inputs go out at once, for a
// tick a few ticks ahead (the input delay, from the measured round trip), and a tick runs
// once the other machine's inputs for it are in. A tick is one pass while a loop runs, else
// 33, 33 or 34 ms in turn (three passes' time in whole milliseconds).
//
// A machine that takes its seat back replays the match's log from the start at full speed (its
// own inputs and the other's as they were, digests checked on the way) and plays on from there.
// A watcher is a lockstep with no seat: both seats' inputs come from the room, and it sends
// nothing; its own player's keys never reach the game.
//
// The lockstep is the shared game's source of inputs, and it is itself the outside that the
// local source (a script, or the window's players) sends to and asks time of.
//
// It reads a steady clock, but only to pace the ticks and to time out a silent machine, never
// to decide what a tick holds: it lies outside the deterministic line (HACKING.md).
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/link.h"
#include "platform/machine.h"
#include "session/match_log.h"
#include "session/wire.h"

namespace session {

// The host plays player 1 (left), the guest player 2 (right).
inline constexpr int kHostSeat = 1, kGuestSeat = 2;
// A watcher's seat: none.
inline constexpr int kWatching = 0;
// Ticks between the two machines' digests of the game: one a second.
inline constexpr std::uint32_t kTicksPerDigest = 30;

class Lockstep final : public platform::InputSource, private platform::Outside {
public:
    struct Setup {
        int seat = kHostSeat;             // this machine's player
        std::uint32_t timeOfDay = 0;      // the host's, in seconds after midnight
        int inputDelay = wire::kLeastInputDelay;
        // What the shared game receives from a seat's input: nothing for an input the seat may
        // not give. It runs on both machines at the same tick, so it may read the game's state.
        std::function<std::vector<platform::Input>(int seat, const platform::Input&)> seatInputs;
        std::function<std::uint64_t()> digest;  // of the game's state
        // Whether an input of the player here asks to leave the match, as Escape and closing the
        // window do: he leaves, and the other machine's player is told and plays on alone.
        std::function<bool(const platform::Input&)> leaves;
        // A live source (the window) grants one tick at a time at its own pace; a script asks
        // for as much time as it likes.
        bool live = false;
        // Ticks keep real time even so (a headless match played as the window would play it).
        bool realTime = false;
        // A live source's pace falls back by so much: the game waited, or runs ahead of the
        // other machine.
        std::function<void(std::chrono::microseconds)> fallBack;
        // The match so far, for a seat taken back or a watcher: replayed before anything else.
        MatchLog history;
        // Once the history is replayed, at the tick play goes on from.
        std::function<void(std::uint32_t tick)> caughtUp;
    };
    Lockstep(platform::Link& link, platform::InputSource& local, Setup setup);

    // What the player here sees while the game waits on the other machine: `meanwhile` is
    // called again and again with how long it has waited (true: the player left meanwhile),
    // `over` once the other machine's inputs are in.
    struct Waiting {
        std::function<bool(std::chrono::milliseconds)> meanwhile;
        std::function<void()> over;
    };
    void whileWaiting(Waiting waiting) { waiting_ = std::move(waiting); }

    bool next(platform::Outside& shared) override;

    enum class End { Playing, LeftHere, OtherLeft, Lost, Differs };
    End end() const { return end_; }
    // What ended the match, for the player: "" while it is on or when this side left.
    std::string endMessage() const;
    // Lets the other machine know that this one goes (the program ended, or its player left).
    void leave();

    struct Figures {
        long long ticks = 0, waitedTicks = 0;  // ticks run, and those that had to wait
        std::chrono::microseconds waited{0};   // time spent waiting on the other machine
        int inputDelay = 0, mostInputDelay = 0;
        long long delaySum = 0;                // the input delay, summed over the ticks run
        long long dropped = 0;                 // datagrams dropped by the decoder or as out of turn
    };
    const Figures& figures() const { return figures_; }

private:
    // The local source's side. A tick is the least time that can pass, so the game may stand a
    // little past the moment the source asked for; the source counts on from that moment, so
    // that its moments add up as it said however its waits are split.
    std::int64_t now() const override;
    long long passes() const override { return shared_->passes(); }
    bool inLoop() const override { return setup_.live || shared_->inLoop(); }
    void setTimeOfDay(std::int64_t seconds) override;
    void send(platform::Input input) override;
    void runUntil(std::int64_t moment) override;
    bool runPasses(int count) override;

    bool watching() const { return setup_.seat == kWatching; }
    bool catchingUp() const { return tick_ < caughtUpAt_; }
    // Every other seat's inputs are in up to the tick before `tick`.
    bool theirsBefore(std::uint32_t tick) const;
    void absorb(MatchLog history);
    void feedLogged();
    bool runTick();
    void sendAhead();
    bool waitForTheirs();
    void take(const platform::Link::Arrival& arrival);
    void take(int seat, std::span<const std::uint8_t> bytes);
    void handle(int seat, const wire::Message& message);
    void digestIfDue();
    void compareDigests();
    void adaptDelay();
    void keepRealTime();
    void keepInStep(const wire::Tick& theirs);
    void fallBack(std::chrono::microseconds by);
    void stop(End why, std::string detail = {});

    platform::Link& link_;
    platform::InputSource& local_;
    Setup setup_;
    Waiting waiting_;
    platform::Outside* shared_ = nullptr;
    bool started_ = false;
    End end_ = End::Playing;
    std::string detail_;

    // What the local source asked for: ticks to run, or a moment to run up to.
    int ticksAsked_ = 0;
    std::int64_t momentAsked_ = -1;
    bool leaving_ = false;
    bool gone_ = false;  // the link is let go

    std::uint32_t tick_ = 0;                           // the next tick to run
    std::uint32_t sentUpTo_ = 0;                       // the next tick of ours to send
    int delay_;
    std::uint32_t delayChanged_ = 0;                   // the tick the delay last changed, or held
    std::vector<platform::Input> pending_;             // ours, not yet sent
    // Each seat's inputs by tick, not yet run (index 1 the host, 2 the guest); the next tick
    // each other seat sends.
    std::array<std::map<std::uint32_t, std::vector<platform::Input>>, 3> inputs_;
    std::array<std::uint32_t, 3> next_{};
    std::deque<SeatMessage> logged_;                   // the other seats' part of the history
    std::uint32_t caughtUpAt_ = 0;                     // the history's ticks end here
    bool over_ = false;                                // (watching) a player left, or the room ended
    std::map<std::uint32_t, std::uint32_t> clocks_;    // the host's clock settings by tick
    std::int64_t clockAsked_ = -1;                     // the host's player set the clock
    std::map<std::uint32_t, std::uint64_t> ourDigests_;
    std::array<std::map<std::uint32_t, std::uint64_t>, 3> digests_;  // each seat's, as sent
    std::chrono::steady_clock::time_point lastHeard_;
    std::chrono::steady_clock::time_point origin_;     // the real moment of virtual time 0
    std::chrono::steady_clock::time_point lastTickAt_;  // when the last tick ran
    Figures figures_;
};

}  // namespace session
