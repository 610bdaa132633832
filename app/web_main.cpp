// blixo-blaxo in a web page: the game on the page's canvas, with the players' keys, pads and
// clicks. The page's address may hand player 2 to the computer: ?computer=easy|normal|hard;
// or join a room of the room server: ?room=CODE, or watch its match: ?watch=CODE. The bar's
// "Play online" opens or joins one.
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>

#include "app/web_online.h"
#include "look/look.h"
#include "opponent/opponent.h"
#include "platform/machine.h"
#include "platform/web/page.h"
#include "screens/game.h"

namespace {

using platform::web::Page;

// How long a line on why an online match ended stays over the page's own game.
constexpr auto kEndShownFor = std::chrono::seconds(8);

// The page's players, until the bar asks to play online: that ends the run.
class UntilOnline final : public platform::InputSource {
public:
    explicit UntilOnline(Page& page) : page_(page) {}
    bool next(platform::Outside& outside) override {
        asked = page_.takeRoomAsk();
        return !asked && page_.next(outside);
    }
    std::optional<Page::RoomAsk> asked;

private:
    Page& page_;
};

// A game of the page's own, on one keyboard (player 2 perhaps the computer); what the bar asked
// for when it ended by asking to play online.
std::optional<Page::RoomAsk> playHere(Page& page) {
    Game game;
    opponent::Seats seats({Game::keysOf(1), Game::keysOf(2)});
    const auto strength = opponent::strengthNamed(Page::addressParameter("computer"));
    UntilOnline players(page);
    page.startAgain();
    platform::Machine machine(players, page);
    machine.run([&] {
        if (strength) {
            game.form4.computerName = "Computer";
            seats.hand(2, *strength, std::random_device{}());
        }
        game.start();
    });
    return players.asked;
}

}  // namespace

int main() {
    try {
        Page page(look::pictures());
        std::optional<Page::RoomAsk> ask;
        if (std::string code = Page::addressParameter("room"); !code.empty()) ask = Page::RoomAsk{false, code};
        if (std::string code = Page::addressParameter("watch"); !code.empty()) {
            const OnlineEnd end = watchOnline(page, code);
            if (end.goOn)
                Page::showNotice(end.why, kEndShownFor);
            else
                ask.reset();
        }
        for (;;) {
            if (ask) {
                const OnlineEnd end = playOnline(page, *ask);
                if (!end.goOn) break;
                Page::showNotice(end.why, kEndShownFor);
            }
            if (!(ask = playHere(page))) break;
        }
        Page::showEnd();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "blixo-blaxo: %s\n", e.what());
        Page::showEnd(std::string("The game stopped: ") + e.what());
        return 1;
    }
    return 0;
}
