#pragma once
// What every backend's painter shares: where the controls of the visible screens draw (the
// damage follows from it), and the order they are painted in within each damaged part. A
// backend gives the drawing itself: clips, fills, pictures, lines and the controls that draw
// text or shapes.
#include <string>

#include "platform/placement.h"

namespace platform {

class ScenePainter {
public:
    // Tells the tracker where every control of the visible screens draws now and what it
    // shows, and takes the damage.
    Frame nextFrame(DamageTracker& damage);
    virtual ~ScenePainter() = default;

protected:
    // Paints the frame's screens within its damaged parts: in each part the screens in turn,
    // each its background and picture, its drawn controls, then the windowed ones above them.
    void paintScene(const Frame& frame);

    // Narrows the clip to r within the current one; unclip() gives back the one before.
    virtual void clipTo(const Rect& r) = 0;
    virtual void unclip() = 0;
    virtual void fill(const Rect& r, Color c) = 0;
    virtual void paintPicture(const std::string& name, int x, int y) = 0;
    virtual void paintLine(const LineEnds& ends, Color c) = 0;
    virtual void paintLabel(Control& c, int x, int y) = 0;
    virtual void paintTextBox(Control& c, int x, int y) = 0;
    virtual void paintShape(Control& c, int x, int y) = 0;
    // The size of a text in the control's font at the given points, as the backend draws it.
    virtual TextSize measureText(Control& c, const std::string& text, float points) = 0;
    // The label's caption fitted to its box (fitText), fitted again when the caption, the font,
    // the box or the backend's fonts changed.
    const FittedText& labelFit(Control& c);
    // The backend's fonts changed (a face arrived): every label is measured and fitted again.
    void fontsChanged() { ++fonts_; }
    // Where the backend keeps what it drew of a control.
    virtual Drawn& drawnOf(Control& c) = 0;

private:
    void paintForm(Form& f, const Rect& part);
    void paintControl(Control& c, int ox, int oy);

    int fonts_ = 0;  // changes of the backend's fonts so far
};

}  // namespace platform
