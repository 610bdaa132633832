#pragma once
// The driver's script as the front of a network game: the script plays the side's player, the
// lines its reader waits for go to standard output ("room CODE", "token TOKEN", "watching
// CODE", "rejoined at tick N"), and what went wrong to standard error. Nothing is shown and
// nothing waits on a player; after the match the driver stops. The desktop's links reach the
// other machine, unless a test gives its own.
#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/desktop_links.h"
#include "play/front.h"
#include "play/network_game.h"

class ScriptFront : public DesktopFront {
public:
    ScriptFront(std::istream& script, std::ostream& out, std::ostream& err);

    play::Manner manner() const override;
    void showNotice(const std::string&, std::chrono::milliseconds) override {}
    bool waitAside(int) override { return false; }
    void fallBack(std::chrono::microseconds) override {}
    void startAgain() override {}
    void showRoom(const play::RoomShown&) override {}
    void tell(const std::string& line) override;
    void entered(const std::string& code, int seat, const std::string& token, bool back) override;
    void rejoined(std::uint32_t tick) override;

    // The token given on the command line takes the seat back; none is kept.
    std::string keptSeat(const std::string&) override { return ""; }
    void keepSeat(const std::string&, bool, const std::string&) override {}
    void forgetSeat(const std::string&) override {}

    // A headless game's time of day, as the driver's machine starts with it.
    std::uint32_t timeOfDay() override { return 12 * 3600; }
    play::Pace pace() const override;
    std::unique_ptr<play::Stage> stage(Game& game, const play::RoomShown& room) override;
    // (The driver stops after its match.)
    void playAlone(Game&, const Between&) override {}

    // After the match: the script's exit status, and whether the program ended it.
    int status() const { return status_; }
    bool programEnded() const { return programEnded_; }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

private:
    friend class ScriptStage;
    std::istream& script_;
    std::ostream& out_;
    std::ostream& err_;
    int status_ = 0;
    bool programEnded_ = false;
};

// Whether the driver's command line asks for a network game.
bool isNetworkScenario(const std::vector<std::string>& args);
// Plays one side of a network game as the command line asks (--host=PORT, --join=HOST:PORT,
// --online[=CODE|quick], --watch=CODE with --server=URL and --token=TOKEN) under the script
// named (or standard input), through `front` (nothing: the desktop's links); prints "left",
// "lost" or "ended" as the match ends there. Returns the exit status.
int runNetworkScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// The same over a front of the caller's (a test's, whose links it gives), for a place already read.
int playNetworkScenario(ScriptFront& front, const play::Place& place);
