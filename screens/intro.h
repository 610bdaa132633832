#pragma once
// The intro screen Form5: six seconds of its picture, then the match screen.
#include "platform/form.h"

class Game;

namespace screens {

class Intro : public platform::Form {
public:
    static constexpr char kName[] = "Form5";
    explicit Intro(Game& game);

private:
    void design() override;
    void onLoad() override;
    void startMatch();
    Game& game_;
};

}  // namespace screens
