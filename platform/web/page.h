#pragma once
// The game in a web page, the browser's twin of the desktop's window: it draws the visible
// screens on the page's canvas, plays the sound cues, shows the help, and hands the machine
// the players' keys, pads, clicks and typed text, paced by real time. While it waits, the game
// is paused (Asyncify) and the browser runs: no loop spins and the page stays responsive.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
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

class Page final : public Devices, public LivePlay {
public:
    // Loads the pictures; throws Fatal when one cannot be had.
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

private:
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
};

}  // namespace platform::web
