#pragma once
// The real backend: one full-screen borderless window (or an 800 x 600 one) drawing the visible screens, the
// keyboard and mouse, real time, the sound cues and the help viewer.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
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

class SdlBackend : public Backend {
public:
    // Opens the window; checks that every picture and font face is there.
    SdlBackend(const std::string& title, const std::vector<std::string>& pictures,
               const std::vector<std::string>& faces, const std::string& icon, WindowMode mode = {});
    ~SdlBackend() override;

    std::int64_t now() override;
    void giveWay() override;
    void runIdle() override;
    int clockSecond() override;
    void playCue(const std::string& name) override;
    std::string programFolder() override { return folder_; }
    void startHelpViewer(const std::string& file) override;
    void setPadKeys(int player, const PlayerKeys& keys) override;

private:
    void handle(const void* event);  // one SDL_Event
    void afterEvents();
    void showHelp();

    std::string folder_;
    std::unique_ptr<Display> display_;
    std::unique_ptr<Sound> sound_;
    std::unique_ptr<Gamepads> pads_;
    std::int64_t nextPass_ = 0;
    Viewer viewer_;
    std::string helpFile_;
    std::FILE* passLog_ = nullptr;  // BLIXO_PASS_LOG: the pace of passes, for tools/bench-window.sh
    bool drawn_ = false;
};

}  // namespace platform::sdl
