#pragma once
// Paints the screens and their controls on the page's 800 x 600 canvas (the browser's 2D
// drawing), only within the damaged parts: what lies outside them stays as it was drawn.
#include <string>

#include "platform/placement.h"

namespace platform::web {

class Painter {
public:
    Frame nextFrame(DamageTracker& damage);
    // A font the page draws with has arrived: every text is measured again.
    void fontsArrived() { ++fonts_; }
    void paint(const Frame& frame);

private:
    void paintForm(Form& f, const Rect& part);
    void paintControl(Control& c, int ox, int oy);
    void paintLabel(Control& c, int x, int y);
    void paintTextBox(Control& c, int x, int y);
    void paintShape(Control& c, int x, int y);
    // The size of the control's text, measured again when it, its look or the fonts changed.
    TextSize textSize(Control& c, const std::string& text);

    int fonts_ = 0;  // fonts arrived so far
};

}  // namespace platform::web
