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

    // Its name, and those of the controls that other parts of the game click or read.
    static constexpr char kName[] = "Form4";
    static constexpr char kName1[] = "Text1", kAge1[] = "Text2", kName2[] = "Text3", kAge2[] = "Text4";
    static constexpr char kNext[] = "Image1", kExit[] = "Image2", kHelp[] = "Image3";
    static constexpr const char* kLevels[] = {"Label1", "Label2", "Label3"};  // LEVEL 1, 2 and 3
    static constexpr char kDisc[] = "b", kFrame[] = "Shape1";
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
