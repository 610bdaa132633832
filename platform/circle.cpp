/*
 * Works out each pixel on its own from the distance between its centre and the middle of the box,
 * keeping no state between calls.
 */
#include "platform/circle.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::vector<std::uint8_t> circlePixels(const CircleLook& look) {
    // A negative size counts as zero, so such a box gives an empty vector and the loops never run.
    const int w = std::max(look.w, 0), h = std::max(look.h, 0);
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    const float r = float(std::min(w, h)) / 2, rim = 1.5f * look.scale;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const float dist = std::hypot(float(i) + 0.5f - float(w) / 2, float(j) + 0.5f - float(h) / 2);
            // Fades over one pixel across the edge: a centre exactly r away gets 0.5, stored as
            // 128.
            float cover = std::clamp(r - dist + 0.5f, 0.0f, 1.0f);
            // Also true beyond the edge, so the partly covered pixels there take the border
            // colour, not the fill.
            const bool onRim = dist > r - rim;
            if (!look.filled && !onRim) cover = 0;
            const Color c = onRim ? look.border : look.fill;
            std::uint8_t* at = &pixels[(std::size_t(j) * std::size_t(w) + std::size_t(i)) * 4];
            at[0] = std::uint8_t(c >> 16);
            at[1] = std::uint8_t(c >> 8);
            at[2] = std::uint8_t(c);
            at[3] = std::uint8_t(std::lround(cover * 255));
        }
    return pixels;
}

}  // namespace platform
