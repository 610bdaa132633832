/*
 * Lets a network game use the desktop window: notices, title, seat token, and a stage that records
 * each match to a file. WindowFront makes a WindowStage for a match, and its run() puts a
 * RecordedRun between the lockstep feed and the Machine. One HeldSeat at most is kept in held_,
 * shared by the three seat methods.
 */
#include "app/window_front.h"

#include <cstdio>

#include "app/desktop_links.h"
#include "app/recording_file.h"
#include "app/recording_program.h"
#include "play/lines.h"

namespace {

// One match in the window, recorded as it goes: the last network game's recording is kept once
// the other machine's first inputs are in.
class WindowStage final : public play::Stage {
public:
    WindowStage(platform::sdl::Window& window, const Options& options, const std::string& modeWord,
                const RecordedRun::Tell& tell)
        : window_(window),
          file_(options.record.empty() ? automaticRecording() : options.record),
          modeWord_(modeWord),
          tell_(tell) {}
    platform::InputSource& players() override { return window_; }
    void run(Game& game, session::Lockstep& feed) override {
        // The last argument is the test for keeping the recording: it answers false while the feed
        // has counted 0 ticks. It reads the feed by reference, so the feed must outlive the run.
        RecordedRun run(
            feed, file_, {BLIXO_VERSION, Game::kRules, modeWord_, ""}, digestOf(game), tell_,
            [&feed] { return feed.figures().ticks > 0; });
        platform::Machine machine(run, window_);
        const auto ending = machine.run([&game] { game.start(); });
        run.finish(ending == platform::Machine::Ending::ProgramEnded);
        // Copied out after finish(), because the run ends with this method while recordedWhere()
        // can be asked later.
        kept_ = run.kept();
    }
    std::string recordedWhere() const override { return kept_ ? file_.path() : ""; }

private:
    platform::sdl::Window& window_;
    // The automatic recording is a convenience: the game goes on without it.
    RecordingFile file_;
    const std::string modeWord_;
    const RecordedRun::Tell& tell_;
    bool kept_ = false;
};

}  // namespace

WindowFront::WindowFront(platform::sdl::Window& window, const Options& options, std::string modeWord, std::string title,
                         RecordedRun::Tell tell)
    : window_(window),
      options_(options),
      modeWord_(std::move(modeWord)),
      title_(std::move(title)),
      tellRecording_(std::move(tell)) {}

void WindowFront::showNotice(const std::string& text, std::chrono::milliseconds shownFor) {
    // A duration of zero or less selects the notice without a time of its own.
    if (shownFor.count() > 0)
        window_.aside().showNotice(text, shownFor);
    else
        window_.aside().showNotice(text);
}

void WindowFront::showRoom(const play::RoomShown& room) {
    // (Plain ASCII: X11 keeps no other title from a program in the C locale.)
    std::string title = title_;
    // Built from title_ anew at each call, so the additions never pile up: 42 ms and 3 watchers
    // add " - 42 ms - 3 watching". A negative round trip adds nothing, and without a room code the
    // title stays plain.
    if (!room.code.empty() && room.roundTripMs >= 0) title += " - " + std::to_string(room.roundTripMs) + " ms";
    if (!room.code.empty() && room.watchers > 0) title += " - " + std::to_string(room.watchers) + " watching";
    window_.aside().showTitle(title);
}

void WindowFront::tell(const std::string& line) {
    if (!line.empty()) std::fprintf(stderr, "blixo-blaxo: %s\n", line.c_str());
}

void WindowFront::entered(const std::string& code, int seat, const std::string&, bool back) {
    // (Also on standard error, for a host who started the game from a terminal.)
    if (seat == session::kHostSeat && !back) tell(play::lines::roomOpened(code));
}

std::string WindowFront::keptSeat(const std::string& code) {
    // A seat already held answers whatever the code; only without one is a seat left under this
    // code looked for. An empty string means there is none.
    if (!held_)
        if (auto left = HeldSeat::leftIn(code)) held_.emplace(std::move(*left));
    return held_ ? held_->token() : "";
}

void WindowFront::keepSeat(const std::string& code, bool host, const std::string& token) {
    // The same token again changes nothing. For a new one the old seat is dropped first, and if
    // keep() yields nothing, held_ stays empty and the game goes on without a kept seat.
    if (held_ && held_->token() == token) return;
    held_.reset();
    if (auto kept = HeldSeat::keep(code, host, token)) held_.emplace(std::move(*kept));
}

void WindowFront::forgetSeat(const std::string&) {
    // forget() needs the object, so it comes before the reset. The code is not compared, since one
    // seat at most is held.
    if (held_) held_->forget();
    held_.reset();
}

std::uint32_t WindowFront::timeOfDay() { return std::uint32_t(platform::sdl::Window::localTimeOfDay()); }

std::unique_ptr<play::Stage> WindowFront::stage(Game&, const play::RoomShown&) {
    // The stage keeps a reference to tellRecording_, so this front must outlive the stages it
    // hands out.
    return std::make_unique<WindowStage>(window_, options_, modeWord_, tellRecording_);
}

void WindowFront::playAlone(Game& own, const Between& between) {
    platform::Machine machine(between(window_), window_);
    machine.run([&own] { own.start(); });
}
