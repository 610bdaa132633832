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
#include "platform/machine.h"
#include "platform/pads.h"
#include "platform/web/painter.h"

namespace platform::web {

// Something the page cannot run without is missing; the message says what and how to mend it.
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Page final : public Devices, public InputSource {
public:
    // Loads the pictures; throws Fatal when one cannot be had.
    explicit Page(const std::vector<std::string>& pictures);

    void playCue(const std::string& name) override;
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string& file) override;
    void setPadKeys(int player, const PlayerKeys& keys) override { pads_.setKeys(player, keys); }

    // Waits in real time for the next moment the program must act at, collecting the players'
    // inputs meanwhile, then hands them over and grants the time.
    bool next(Outside& outside) override;

    // The page says the game has ended (with why, when it stopped on a fault) and offers to
    // start again.
    static void showEnd(const std::string& why = "");
    // A parameter of the page's address (?computer=hard), or "".
    static std::string addressParameter(const std::string& name);

private:
    enum class Until { Moment, Input };
    // Takes the browser's records and draws what changed, until real time reaches `moment`
    // (in virtual time) or, if asked, an input arrives.
    void waitUntil(std::int64_t moment, Until until);
    void takeRecords();
    void take(const std::string& record);
    void afterRecords();
    std::int64_t virtualNow() const;

    Painter painter_;
    DamageTracker damage_;
    PadPresses pads_;
    std::array<std::array<int, 2>, 2> padButtons_{};  // each player's pad: A and Start down
    std::vector<Input> inputs_;  // arrived, not yet handed over
    std::string pointer_;        // the pointer picture shown over the canvas
    bool started_ = false;
    std::int64_t origin_ = 0;  // the real moment of virtual time 0, in time units
};

}  // namespace platform::web
