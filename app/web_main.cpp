// blixo-blaxo in a web page: the game on the page's canvas, with the players' keys, pads and
// clicks. The page's address may hand player 2 to the computer: ?computer=easy|normal|hard;
// or join a room of the room server: ?room=CODE, or watch its match: ?watch=CODE. The bar's
// "Play online" opens or joins one. A recording chosen in the bar, dropped on the page or
// linked by ?replay=URL plays back.
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>

#include "app/recording_program.h"
#include "app/web_online.h"
#include "app/web_replay.h"
#include "look/look.h"
#include "opponent/opponent.h"
#include "platform/machine.h"
#include "platform/web/page.h"
#include "screens/game.h"
#include "session/blocks.h"
#include "session/recorder.h"

namespace {

using platform::web::Page;

// How long a line on why an online match ended stays over the page's own game.
constexpr auto kEndShownFor = std::chrono::seconds(8);
// And a replay's last line, which a player may want to read twice.
constexpr auto kReplayEndShownFor = std::chrono::seconds(12);

// The page's players, until the bar asks to play online or for a replay: that ends the run.
class UntilOnline final : public platform::InputSource {
public:
    explicit UntilOnline(Page& page) : page_(page) {}
    bool next(platform::Outside& outside) override {
        asked = page_.takeRoomAsk();
        replayAsked = page_.takeReplayAsk();
        return !asked && !replayAsked && page_.next(outside);
    }
    std::optional<Page::RoomAsk> asked;
    bool replayAsked = false;

private:
    Page& page_;
};

// A game of the page's own, on one keyboard (player 2 perhaps the computer); what the bar asked
// for when it ended by asking to play online, or whether it asked for a replay. It is recorded
// as the desktop's --record records, into memory: the bar offers it once the run is over.
std::optional<Page::RoomAsk> playHere(Page& page, bool& replayAsked) {
    Game game;
    opponent::Seats seats({Game::keysOf(1), Game::keysOf(2)});
    const std::string computer = Page::addressParameter("computer");
    const auto strength = opponent::strengthNamed(computer);
    UntilOnline players(page);
    session::BlocksInMemory recording;
    session::Recorder recorder(players, recording, {BLIXO_VERSION, Game::kRules, "page", strength ? computer : ""},
                               digestOf(game));
    page.startAgain();
    platform::Machine machine(recorder, page);
    const auto ending = machine.run([&] {
        if (strength) {
            game.form4.computerName = "Computer";
            const std::uint64_t seed = std::random_device{}();
            seats.hand(2, *strength, seed);
            recorder.noteComputer(2, computer, seed);
        }
        game.start();
    });
    recorder.finish(ending == platform::Machine::Ending::ProgramEnded);
    Page::offerRecording(recording.text(), "blixo-blaxo.rec");
    replayAsked = players.replayAsked;
    return players.asked;
}

}  // namespace

int main() {
    try {
        Page page(look::pictures());
        std::optional<Page::RoomAsk> ask;
        if (std::string code = Page::addressParameter("room"); !code.empty()) ask = Page::RoomAsk{false, code};
        if (std::string code = Page::addressParameter("watch"); !code.empty()) {
            const OnlineEnd end = playOnline(page, {false, code}, true);
            if (end.goOn)
                Page::showNotice(end.why, kEndShownFor);
            else
                ask.reset();
        }
        bool replay = false;
        if (std::string linked = Page::addressParameter("replay"); !linked.empty()) {
            Page::askReplayAt(linked);
            replay = true;
        }
        for (;;) {
            if (replay) {
                Page::showNotice(replayInPage(page), kReplayEndShownFor);
                // What the player asked for meanwhile comes next.
                if (auto asked = page.takeRoomAsk()) ask = asked;
                if ((replay = page.takeReplayAsk()) || ask) continue;
            } else if (ask) {
                const OnlineEnd end = playOnline(page, *ask);
                if (!end.goOn) break;
                Page::showNotice(end.why, kEndShownFor);
            }
            if (!(ask = playHere(page, replay)) && !replay) break;
        }
        Page::showEnd();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "blixo-blaxo: %s\n", e.what());
        Page::showEnd(std::string("The game stopped: ") + e.what());
        return 1;
    }
    return 0;
}
