#pragma once
// The real game's side of the machine: one full-screen borderless window (or an 800 x 600 one)
// drawing the visible screens, the sound cues, the gamepads and the help viewer. Live, the
// players' keys, pads, clicks and the window's closing are the machine's inputs, and real time
// paces what it grants; showing a replay, it only paces and draws.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/live.h"
#include "platform/sdl/viewer.h"

namespace platform::sdl {

// Something the game cannot run without is missing; the message says what and how to get it.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Display;
class Sound;
class Gamepads;

// How the game meets the display: full screen or an 800 x 600 window; the canvas drawn pixel
// for pixel, or scaled to fill the window with its shape kept.
struct WindowMode {
    bool scale = false;
    bool window = false;
};

class Window final : public Devices, public LivePlay, private Pacer {
public:
    // Opens the window; checks that every picture and font face is there.
    Window(const std::string& title, const std::vector<std::string>& pictures,
           const std::vector<std::string>& faces, const std::string& icon, WindowMode mode = {});
    ~Window() override;

    void playCue(const std::string& name) override;
    std::string programFolder() override { return folder_; }
    void startHelpViewer(const std::string& file) override;
    void setPadKeys(int player, const PlayerKeys& keys) override;

    // A notice shown over the game, centred, on a dark band, until replaced; "" hides it. It
    // may hold several lines separated by '\n'. Such as "waiting for the other player".
    void showNotice(const std::string& text);
    // The same notice, gone again after `shownFor`.
    void showNotice(const std::string& text, std::chrono::milliseconds shownFor);
    // Handles the players' events for up to `ms` of real time (drawing as usual) while the
    // game itself is held up, e.g. waiting on the other machine of a network game. The inputs
    // that arrive wait for the next hand-over of next(). Returns true as soon as the player has
    // asked to leave: Escape pressed or the window closed (those inputs stay queued too).
    bool waitAside(int ms);

    // A network game's pace falls back by so much: it waited on the other machine, or it runs
    // ahead of it.
    void fallBack(std::chrono::microseconds by);
    // The next run starts afresh: the time of day is read again and the pace starts anew.
    void startAgain() { started_ = false; }
    // The local time of day, in seconds after midnight.
    static std::int64_t localTimeOfDay();

    // From now on the window shows a replay: the pacer to hand the machine. The keyboard and
    // pads do nothing then, except Escape (or closing the window), which leaves.
    Pacer& showReplay();
    // Whether the player left the replay.
    bool leftReplay() const { return left_; }

private:
    std::int64_t realNow() const override;
    void waitFor(std::int64_t moment, bool orInput) override;
    std::int64_t timeOfDay() override { return localTimeOfDay(); }
    void passing() override { logPass(); }
    void reach(std::int64_t moment) override;
    void handle(const void* event);  // one SDL_Event
    void handleReplaying(const void* event);
    void afterEvents();
    // What ends a wait before its moment, besides the player leaving a replay.
    enum class Until { Moment, Input, Leave };
    // Handles events until real time reaches `moment` (in virtual time), or until an input
    // arrives, or the player asks to leave.
    void waitUntil(std::int64_t moment, Until until);
    // Escape pressed or the window closed, not handed over yet (or a replay left).
    bool askedToLeave() const;
    void showHelp();
    void logPass();

    std::string folder_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Sound> sound_;
    std::unique_ptr<Gamepads> pads_;
    std::int64_t noticeUntil_ = -1;  // the real moment the notice goes, or -1
    bool replaying_ = false, left_ = false;
    Viewer viewer_;
    std::string helpFile_;
    std::FILE* passLog_ = nullptr;  // BLIXO_PASS_LOG: the pace of passes, for tools/bench-window.sh
    bool drawn_ = false;
    bool redraw_ = true;  // the window itself needs drawing (exposed, a notice, the help)
};

}  // namespace platform::sdl
