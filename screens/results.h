#pragma once
// The results screen Form6: names and scores, PLAY, MENU and EXIT.
#include "platform/form.h"

class Game;

namespace screens {

class Results : public platform::Form {
public:
    explicit Results(Game& game);

private:
    void design() override;
    void onLoad() override;
    Game& game_;
};

}  // namespace screens
