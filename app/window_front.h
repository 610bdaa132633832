#pragma once
// The desktop's window as the front of a network game: notices over the game, the round trip
// and the watchers in its title, the seat's token kept in a file for the game started again,
// and each match recorded into a file (the last network game's, unless --record names one).
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/recording_file.h"
#include "app/seat_tokens.h"
#include "platform/sdl/window.h"
#include "app/desktop_links.h"
#include "play/front.h"

class WindowFront final : public DesktopFront {
public:
    // `tell`: what a recording that fails says to the player.
    WindowFront(platform::sdl::Window& window, const Options& options, std::string modeWord, std::string title,
                RecordedRun::Tell tell);

    play::Manner manner() const override { return {.playsOn = true, .page = false, .roomIsShown = {}, .hostWaits = {}}; }
    void showNotice(const std::string& text, std::chrono::milliseconds shownFor) override;
    bool waitAside(int ms) override { return window_.aside().waitAside(ms); }
    void fallBack(std::chrono::microseconds by) override { window_.aside().fallBack(by); }
    void startAgain() override { window_.aside().startAgain(); }
    void showRoom(const play::RoomShown& room) override;
    void tell(const std::string& line) override;
    void entered(const std::string& code, int seat, const std::string& token, bool back) override;
    void rejoined(std::uint32_t) override {}

    std::string keptSeat(const std::string& code) override;
    void keepSeat(const std::string& code, bool host, const std::string& token) override;
    void forgetSeat(const std::string& code) override;

    std::uint32_t timeOfDay() override;
    play::Pace pace() const override { return {.live = true, .realTime = false}; }
    std::unique_ptr<play::Stage> stage(Game& game, const play::RoomShown& room) override;
    void playAlone(Game& own, const Between& between) override;

private:
    platform::sdl::Window& window_;
    const Options& options_;
    const std::string modeWord_, title_;
    const RecordedRun::Tell tellRecording_;
    std::optional<HeldSeat> held_;
};
