#pragma once
// The free font families that stand in for the faces the screens name. Each keeps its face's
// character: display faces, handwritings, scripts and plain sans. Where a stand-in runs taller
// or wider than the face, it is drawn smaller, so that every caption stays inside its box
// ("GOAL !!" above "PRESS SPACE", "AGE :" beside its box). Every backend that draws text uses
// this one table; the browser build copies these families' font files beside its page.
#include <string_view>

namespace platform {

struct StandIn {
    const char* face;
    const char* family;
    float scale;
};

inline constexpr StandIn kStandIns[] = {
    {"Westwood LET", "Lobster Two", 0.68f},
    {"Pump Demi Bold LET", "Leckerli One", 1},
    {"Lucida Handwriting", "Dancing Script", 1},
    {"ParkAvenue BT", "Kristi", 0.75f},
    {"One Stroke Script LET", "Kaushan Script", 0.9f},
    {"Short Hand", "Humor Sans", 0.9f},
    {"News Gothic MT", "Liberation Sans", 1},
    {"MS Sans Serif", "DejaVu Sans", 0.9f},
};
// For a face without a stand-in, and for the characters a stand-in lacks.
inline constexpr const char* kFallbackFamily = "DejaVu Sans";

// The stand-in of a face; the fallback family, unscaled, for a face without one.
inline StandIn standInFor(std::string_view face) {
    for (const StandIn& s : kStandIns)
        if (face == s.face) return s;
    return {"", kFallbackFamily, 1};
}

// Font sizes are in points at 96 dots an inch.
inline constexpr float kPixelsPerPoint = 96.0f / 72.0f;

}  // namespace platform
