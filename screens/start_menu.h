#pragma once
// The start menu Form4: levels, names and ages, HELP, NEXT, EXIT, and the bouncing disc.
#include <cstdint>
#include <string>

#include "platform/form.h"

class Game;

namespace screens {

class StartMenu : public platform::Form {
public:
    explicit StartMenu(Game& game);
    void sbmov();  // the disc loop

    platform::Value spy, spx;
    double sp = 0;
    bool bounce = false;
    std::int16_t halt = 0;

    // Player 2's name when the computer plays him: shown in his name box, which is locked.
    std::string computerName;

    void help();  // HELP: opens the help text

private:
    void design() override;
    void onLoad() override;
    void onUnload() override { bounce = false; }
    void chooseLevel(int level);
    void next();
    Game& game_;
};

}  // namespace screens
