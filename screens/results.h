#pragma once
// The results screen Form6: names and scores, PLAY, MENU and EXIT.
#include "platform/form.h"

class Game;

namespace screens {

class Results : public platform::Form {
public:
    explicit Results(Game& game);

    // Its name, and those of the controls that other parts of the game click or read: each
    // player's name and score (player 1 on the left), PLAY, MENU and EXIT.
    static constexpr char kName[] = "Form6";
    static constexpr char kName1[] = "Label1", kName2[] = "Label4", kScore1[] = "Label3", kScore2[] = "Label2";
    static constexpr char kPlay[] = "Image1", kMenu[] = "Image2", kExit[] = "Image3";

private:
    void design() override;
    void onLoad() override;
    Game& game_;
};

}  // namespace screens
