#pragma once
// What must be drawn again: the places of controls that moved or changed, and of screens that
// came or went, merged where they overlap. Plain rectangles, for every backend that draws; its
// painter says where each control draws and what it shows.
#include <cmath>
#include <string>
#include <vector>

#include "platform/text_fit.h"

namespace platform {
class Form;
}

namespace platform {

constexpr float kTwipsPerPixel = 15;
constexpr int kCanvasWidth = 800, kCanvasHeight = 600;  // a screen's 12000 x 9000 twips

inline int px(float twips) { return int(std::floor(twips / kTwipsPerPixel)); }

// A rectangle of canvas pixels; empty when it has no width or no height.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect&) const = default;
};
// True when they share a pixel.
bool overlap(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
Rect unite(const Rect& a, const Rect& b);
// What they share; empty when nothing.
Rect intersect(const Rect& a, const Rect& b);

bool fillsDisplay(const Form& f);
// A screen's place on the canvas.
Rect areaOf(const Form& f);

// Where a control was drawn last, and a text of what it showed there; for a label, also its
// caption as fitted to its box, with what it was fitted from (fitted again when that changes).
struct Drawn {
    Rect place;
    std::string look;
    FittedText fit;
    std::string fittedFrom;
};

// The visible screens back to front, from the front-most one that fills the display (what lies
// behind it is hidden); on black when none fills it.
struct Scene {
    std::vector<Form*> screens;
    bool onBlack = false;
};
Scene visibleScene();

class DamageTracker {
public:
    // The canvas drawn on: damage is cut to it.
    void setCanvas(int width, int height) { canvas_ = {0, 0, width, height}; }
    // All of the canvas at the next frame (uncovered, resized, the help came or went).
    void invalidate() { whole_ = true; }
    // A screen that fills the display, come or gone, damages all; a small one (the goal pause)
    // only its own place.
    void screensShown(const std::vector<Form*>& shown);
    // A control now at `place` showing `look`, `last` what it was: a change damages the old and
    // the new place, and `last` becomes now.
    void controlNow(Drawn& last, const Rect& place, std::string look);
    // Rows across the whole canvas that the window itself draws over the screens (the
    // notice's band), come, gone or changed.
    void redrawRows(int top, int height) { add(intersect({canvas_.x, top, canvas_.w, height}, canvas_)); }

    struct Damage {
        std::vector<Rect> parts;  // apart from one another
        bool whole = false;
    };
    // The damage since the last frame; the tracker starts afresh.
    Damage take();

private:
    // Places apart stay apart (the two mallets at both ends of the rink are two small places,
    // not the rink between them); overlapping ones become one.
    void add(const Rect& r);

    Rect canvas_{0, 0, kCanvasWidth, kCanvasHeight};
    bool whole_ = true;
    std::vector<Rect> parts_;
    // The screens shown at the last frame, with what they covered: a screen gone may be gone
    // with its game, so it is never looked at again.
    struct Shown {
        const Form* form;
        Rect area;
        bool fills;
    };
    std::vector<Shown> lastShown_;
};

}  // namespace platform
