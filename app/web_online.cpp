/*
 * Plays one network game in the browser page and tells the page how it ended. playOnline checks
 * the room code, then hands a PageFront to play::playNetworkGame, which reaches the page through
 * it for sockets, notices, seat tokens and the stage of a match. A PageStage drives the game with
 * a platform::Machine that is fed by a session::Recorder wrapped around the lockstep feed, so a
 * match is written down while it is played. Front and stages hold the caller's Page by reference,
 * so the page must outlive them.
 */
#include "app/web_online.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "app/recording_program.h"
#include "platform/machine.h"
#include "platform/net_error.h"
#include "platform/web/websocket.h"
#include "play/front.h"
#include "play/lines.h"
#include "play/network_game.h"
#include "rooms/protocol.h"
#include "session/blocks.h"
#include "session/recorder.h"

namespace {

using platform::web::Page;

// The socket to the room server, at the address that names the room `code` (none opens one),
// so that a proxy sends it to the server that holds it.
std::unique_ptr<platform::MessageSocket> socketTo(const rooms::ServerAddress& address, const std::string& code) {
    // (What the page says to the server when it goes elsewhere holding no seat.)
    Page::farewellWhenGoing(rooms::writeRequest(rooms::Bye{}));
    // The path is cut off the end of url() and target(code) is put in its place: a url() of 20
    // characters with a path of 3 keeps its first 17. This holds only while url() ends with
    // exactly address.path.
    const std::string url = address.url();
    return std::make_unique<platform::web::WebSocket>(url.substr(0, url.size() - address.path.size()) +
                                                      address.target(code));
}

// One match on the page's canvas, recorded as the desktop records its network games, into
// memory: the bar offers it once the match is over.
class PageStage final : public play::Stage {
public:
    PageStage(Page& page, std::string code) : page_(page), code_(std::move(code)) {}
    platform::InputSource& players() override { return page_; }
    void prepare(session::Lockstep::Setup& setup) override {
        // With an empty history there is nothing to catch up on, so the callback in setup stays as
        // it came.
        if (setup.history.empty()) return;
        // The catching up runs many passes without drawing: its notice is shown first, and the
        // scene it comes to is drawn whole.
        Page::letBrowserDraw();
        // The callback already in setup is moved into the new one and runs after the redraw, so
        // the caller's hook is not lost; it may be empty, hence the test. The lambda holds `this`,
        // so the stage must live until the catching up is over.
        setup.caughtUp = [this, caughtUp = std::move(setup.caughtUp)](std::uint32_t tick) {
            page_.drawWhole();
            if (caughtUp) caughtUp(tick);
        };
    }
    void run(Game& game, session::Lockstep& feed) override {
        session::BlocksInMemory recording;
        // The digest is taken here, before game.start() runs, so it describes the game as it stood
        // ahead of the match.
        session::Recorder recorder(feed, recording, {BLIXO_VERSION, Game::kRules, "page", ""}, digestOf(game));
        page_.startAgain();
        platform::Machine machine(recorder, page_);
        const auto ending = machine.run([&game] { game.start(); });
        // The recorder is finished before text() is read, and is told whether the program itself
        // ended or the machine stopped for another reason. The recording is offered in both cases;
        // for room code ABCD it is named blixo-blaxo-ABCD.rec.
        recorder.finish(ending == platform::Machine::Ending::ProgramEnded);
        Page::offerRecording(recording.text(), "blixo-blaxo-" + code_ + ".rec");
    }

private:
    Page& page_;
    // A copy of its own, since stage() gets the RoomShown it comes from by reference only.
    const std::string code_;
};

class PageFront final : public play::Front {
public:
    explicit PageFront(Page& page) : page_(page) {}

    play::Manner manner() const override {
        return {.playsOn = true, .page = true, .roomIsShown = Page::whereTheRoomIs(), .hostWaits = {}};
    }
    void showNotice(const std::string& text, std::chrono::milliseconds shownFor) override {
        Page::showNotice(text, shownFor);
    }
    bool waitAside(int ms) override { return page_.waitAside(ms); }
    void fallBack(std::chrono::microseconds by) override { page_.fallBack(by); }
    void startAgain() override { page_.startAgain(); }
    void showRoom(const play::RoomShown& room) override {
        // The page is not given the seat number, only whether it equals kWatching.
        Page::showRoom(room.code, room.roundTripMs, room.watchers, room.seat == session::kWatching);
    }
    // A line for the page's console, beside the notice: not an error of the page.
    void tell(const std::string& line) override {
        if (!line.empty()) std::printf("blixo-blaxo: %s\n", line.c_str());
    }
    void entered(const std::string&, int, const std::string&, bool) override {}
    void rejoined(std::uint32_t tick) override { tell(play::lines::rejoinedAt(tick)); }

    std::string keptSeat(const std::string& code) override { return Page::keptSeat(code); }
    // The host flag is dropped here: the page gets the code and the token alone, and keptSeat asks
    // by the same code.
    void keepSeat(const std::string& code, bool, const std::string& token) override { Page::keepSeat(code, token); }
    void forgetSeat(const std::string& code) override { Page::forgetSeat(code); }

    std::unique_ptr<platform::MessageSocket> connect(const rooms::ServerAddress& server, const std::string& code,
                                                     const session::KeepWaiting&) override {
        return socketTo(server, code);
    }
    std::function<std::unique_ptr<platform::MessageSocket>()> reconnect(const rooms::ServerAddress& server,
                                                                        const std::string& code) override {
        // Server and code are captured by value, because the function is called later, when the
        // references passed in may be gone. Each call makes a new socket.
        return [server, code] { return socketTo(server, code); };
    }
    std::unique_ptr<platform::Link> hostDirect(int) override { throw platform::NetError(kNoDirectGame); }
    std::unique_ptr<platform::Link> joinDirect(const std::string&, int) override {
        throw platform::NetError(kNoDirectGame);
    }

    std::uint32_t timeOfDay() override { return std::uint32_t(Page::localTimeOfDay()); }
    play::Pace pace() const override { return {.live = true, .realTime = false}; }
    std::unique_ptr<play::Stage> stage(Game&, const play::RoomShown& room) override {
        return std::make_unique<PageStage>(page_, room.code);
    }
    // The machine is fed by what `between` makes of the page. No Recorder is put in here and the
    // ending is not looked at, unlike in PageStage::run.
    void playAlone(Game& own, const Between& between) override {
        platform::Machine machine(between(page_), page_);
        machine.run([&own] { own.start(); });
    }

private:
    static constexpr const char* kNoDirectGame = "the page plays only through its room server";
    Page& page_;
};

}  // namespace

OnlineEnd playOnline(Page& page, const Page::RoomAsk& ask, bool watching) {
    using End = session::Lockstep::End;
    PageFront front(page);
    // Opening a room leaves the code empty, which is how socketTo asks for a new one. Otherwise
    // the code must be readable, and readCode's result replaces what was typed. A failed read
    // returns at once, so *code below always has a value.
    std::optional<std::string> code = std::string();
    if (!ask.open && !(code = rooms::readCode(ask.code))) {
        front.tell(play::lines::notACode(ask.code));
        return {true, play::lines::notACode(ask.code)};
    }
    const play::Outcome outcome = play::playNetworkGame(front, {.hosting = ask.open,
                                                                 .host = {},
                                                                 .port = 0,
                                                                 .online = true,
                                                                 .server = Page::roomServer(),
                                                                 .room = *code,
                                                                 .token = {},
                                                                 .watching = watching});
    if (!outcome.met) {
        front.tell(outcome.why);
        return {true, outcome.why};
    }
    // These two ends mean the player left, so the page does not go on and there is no line to
    // show. Every other end carries its reason back and lets the page go on with its own game.
    if (outcome.end == End::Playing || outcome.end == End::LeftHere) return {false, ""};
    return {true, outcome.why};
}
