#pragma once
// The game in a web page, the browser's twin of the desktop's window: it draws the visible
// screens on the page's canvas, plays the sound cues, shows the help, and hands the machine
// the players' keys, pads, clicks and typed text, paced by real time. While it waits, the game
// is paused (Asyncify) and the browser runs: no loop spins and the page stays responsive.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/damage.h"
#include "platform/live.h"
#include "platform/pads.h"
#include "platform/web/painter.h"

namespace platform::web {

// Something the page cannot run without is missing; the message says what and how to mend it.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Page final : public Devices, public LivePlay, private Pacer {
public:
    // Takes the pictures as they come; the first drawing waits for them, and throws Fatal when
    // one cannot be had.
    explicit Page(const std::vector<std::string>& pictures);

    void playCue(const std::string& name) override;
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string& file) override;
    void setPadKeys(int player, const PlayerKeys& keys) override { pads_.setKeys(player, keys); }

    // The page says the game has ended (with why, when it stopped on a fault) and offers to
    // start again.
    static void showEnd(const std::string& why = "");
    // A parameter of the page's address (?computer=hard), or "".
    static std::string addressParameter(const std::string& name);
    // The local time of day, in seconds after midnight.
    static std::int64_t localTimeOfDay();

    // ---- Playing online ----
    // What the bar's "Play online" asked for: to open a room, or to join the one of `code`
    // (as the player typed it). Taken once.
    struct RoomAsk {
        bool open = false;
        std::string code;
    };
    std::optional<RoomAsk> takeRoomAsk() { return std::exchange(roomAsk_, std::nullopt); }
    // The room server on the page's own host: ws://HOST/rooms, wss:// on an https page.
    static std::string roomServer();
    // The bar shows the room the page plays in (its code, its links to copy: to join it and to
    // watch it), the round trip (none when negative) and how many watch; "" shows the bar's
    // "Play online" again. A page `watching` the room's match says so, and offers its watch
    // link only.
    static void showRoom(const std::string& code, int roundTripMs = -1, int watchers = 0, bool watching = false);
    // Where the bar shows the room's code and links, as a notice names it ("above"; where the
    // bar is folded, under its "more" button).
    static std::string whereTheRoomIs();
    // What the page going elsewhere (to another address, or closed) means for the room it is
    // in. Its connections close as it goes. While the tab keeps a seat's token (keepSeat) it is
    // a drop: the room server holds the seat, and the page coming back from the browser's
    // history takes it back by itself (its room link reconnects after a drop), a page loaded
    // anew with the token. Otherwise the page first sends `farewell`, the room server's word
    // for leaving for good, so that a waiting host's room, a guest's seat or a watcher's place
    // are let go; that page coming back from the history starts afresh.
    static void farewellWhenGoing(const std::string& farewell);
    // The seat's token of the match this tab plays in the room `code`, kept in the tab's own
    // storage so that the page loaded again (a reload, the tab reopened, the room's link opened
    // again in it) takes the seat back; the page's address names the room meanwhile. kept() is
    // "" when the tab holds no seat there; forget() once the match is over for good.
    static void keepSeat(const std::string& code, const std::string& token);
    static std::string keptSeat(const std::string& code);
    static void forgetSeat(const std::string& code);
    // A notice over the canvas, on a dark band, until replaced (or for `shownFor`); "" hides it.
    // It may hold several lines separated by '\n'.
    static void showNotice(const std::string& text, std::chrono::milliseconds shownFor = {});
    // Lets the browser show what the page holds now (a notice before a long step that does not
    // wait): its next frame, a tenth of a second at most.
    static void letBrowserDraw();
    // The next drawing is of the whole scene, whatever was drawn before (after a catch-up that
    // ran many passes without drawing).
    void drawWhole() {
        damage_.invalidate();
        redraw_ = true;
    }
    // Takes the players' events for up to `ms` of real time (drawing as usual) while the game
    // itself is held up, waiting on the other machine; a message from it ends the wait early.
    // The inputs wait for the next hand-over. True as soon as the player asked to leave: Escape
    // pressed.
    bool waitAside(int ms);
    // A network game's pace falls back by so much: it waited on the other machine, or it runs
    // ahead of it.
    void fallBack(std::chrono::microseconds by) { origin_ += by.count() * kUnitsPerMs / 1000; }
    // The next run starts afresh: the time of day is read again, the pace starts anew, the
    // inputs not handed over are dropped and the new game is drawn whole.
    void startAgain();

    // ---- Replays ----
    // A recording asked for: chosen with the bar's "open a replay" or dropped on the page (its
    // asking ends the page's own run, as the bar's "Play online" does). Taken once.
    bool takeReplayAsk() { return std::exchange(replayAsk_, false); }
    // The recording at the page's ?replay= address is the one to read next.
    static void askReplayAt(const std::string& address);
    // The recording asked for, read (the browser's wait): its name, and its bytes or what keeps
    // them from the game (another site's address, no such file; `tooLarge` when larger than
    // `most` bytes).
    struct Recording {
        std::string name, bytes, problem;
    };
    Recording readAskedReplay(std::uintmax_t most, const std::string& tooLarge);
    // From now on the page shows a replay: the pacer to hand the machine. The players' keys,
    // clicks and pads reach no game; Escape or asking for something else
    // (another replay, a room) leaves it. endReplay() gives the page back to its players.
    Pacer& showReplay(const std::string& name);
    bool leftReplay() const { return left_; }
    void endReplay();
    // The bar offers a run's recording to download, as a file of that name.
    static void offerRecording(const std::string& recording, const std::string& name);

private:
    void reach(std::int64_t moment) override;
    std::int64_t realNow() const override;
    // Takes the browser's records and draws what changed meanwhile.
    void waitFor(std::int64_t moment, bool orInput) override;
    std::int64_t timeOfDay() override;
    void takeRecords();
    void take(const std::string& record);
    void afterRecords();

    Painter painter_;
    DamageTracker damage_;
    PadPresses pads_;
    std::array<std::array<int, 2>, 2> padButtons_{};  // each player's pad: A and Start down
    std::string pointer_;  // the pointer picture shown over the canvas
    bool redraw_ = true;   // the page itself needs drawing (a font arrived, the help went)
    bool fontsAwaited_ = false;  // the first screen with texts waited for its fonts
    std::optional<RoomAsk> roomAsk_;
    bool replayAsk_ = false, wokenByAsk_ = false;
    bool replaying_ = false, left_ = false;
};

}  // namespace platform::web
