#pragma once
// A circle shape as both backends draw it: the largest circle that fits its box, smoothed at
// its rim, its rim a game pixel and a half thick, its pixels made at the size it is shown at.
// Making them costs a pass over every pixel, so each control keeps the one circle it showed
// last and makes it again only when its look changes: its size in the pixels it is drawn at,
// its colours, whether it is filled, its rim. Kept per control, the circles never outnumber
// the shapes on the screens, whatever sizes the window takes on.
#include <cstdint>
#include <vector>

#include "platform/value.h"

namespace platform {

struct CircleLook {
    int w = 0, h = 0;   // its box, in the pixels it is drawn at
    Color fill = 0, border = 0;
    bool filled = false;
    float scale = 1;    // those pixels to one of the game's: the rim is 1.5 game pixels thick
    bool operator==(const CircleLook&) const = default;
};

// The circle's pixels, row by row, each as red, green, blue and how much of it the circle
// covers (0 to 255).
std::vector<std::uint8_t> circlePixels(const CircleLook& look);

// The circle a control keeps: `Made` (a texture, a canvas) of the look it was made for.
template <class Made>
struct KeptCircle {
    CircleLook look;
    Made made{};
    // Whether `wanted` must be made anew: the first time, and whenever its look changed.
    bool stale(const CircleLook& wanted) const { return !(made && look == wanted); }
};

}  // namespace platform
