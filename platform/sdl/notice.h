#pragma once
// A notice over the game, such as "waiting for the other player": white lines centred on the
// screens' 800 x 600, on a translucent dark band across the whole canvas. It is drawn last,
// within the parts of the canvas just painted, so that the band darkens what lies under it
// once only. A line that begins with kLargeLine is drawn three times as large: a room's code
// to read out to the other player.
#include <string>
#include <vector>

#include "platform/damage.h"
#include "platform/sdl/aside.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace platform::sdl {

class Fonts;

class Notice {
public:
    Notice(SDL_Renderer* renderer, Fonts& fonts) : renderer_(renderer), fonts_(fonts) {}
    ~Notice();
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    // Lines separated by '\n'; "" hides the notice. The band's old and new places are damaged;
    // false when the text was already shown.
    bool show(const std::string& text, DamageTracker& damage);
    // Draws the band within `part` of the canvas, over what was painted there.
    void draw(const Rect& part);

private:
    struct Line {
        SDL_Texture* texture;
        int w, h;
        int skip;  // from this line's top to the next's
    };
    void clear();

    SDL_Renderer* renderer_;
    Fonts& fonts_;
    std::string text_;
    std::vector<Line> lines_;
    int top_ = 0, height_ = 0;  // the band's rows; no rows when nothing is shown
};

}  // namespace platform::sdl
