#pragma once
// Where the controls of the visible screens draw on the canvas, and what each shows there, for
// every backend that draws: the damage a frame paints again follows from it.
#include <functional>
#include <string>

#include "platform/controls.h"
#include "platform/damage.h"
#include "platform/text_fit.h"

namespace platform {

// Where a label's text of the given width starts within the label's box: a text wider than the
// box starts at its left, so that only its end is cut.
int alignOffset(const Control& c, int textWidth);
// r narrowed to the columns of the box (its left and right edges).
Rect cutToColumns(Rect r, const Rect& box);

// A line's two ends on the canvas: from its own origin (its picture box's, if it has one).
struct LineEnds {
    int x1, y1, x2, y2;
};
LineEnds lineEnds(const Control& c, int ox, int oy);

// Picture boxes and text boxes lie above the drawn controls of their screen.
bool windowed(const Control& c);

// What a frame paints: the visible screens and the parts of the canvas they changed.
struct Frame {
    Scene scene;
    DamageTracker::Damage damage;
};

// A label's caption as it fits its box in the backend's font, and where the backend keeps what
// it drew of a control.
struct Measures {
    std::function<const FittedText&(Control&)> label;
    std::function<Drawn&(Control&)> drawn;
};

// Where a control of a screen at (ox, oy) draws now, and a text of what it shows (`look`).
Rect placeOf(Control& c, int ox, int oy, const Measures& measures, std::string& look);

// Tells the tracker where every control of the visible screens draws now and what it shows,
// and takes the damage.
Frame nextFrame(DamageTracker& damage, const Measures& measures);

}  // namespace platform
