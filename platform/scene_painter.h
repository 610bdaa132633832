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
    // The size of a label's caption as the backend's font draws it.
    virtual TextSize labelTextSize(Control& c) = 0;
    // Where the backend keeps what it drew of a control.
    virtual Drawn& drawnOf(Control& c) = 0;

private:
    void paintForm(Form& f, const Rect& part);
    void paintControl(Control& c, int ox, int oy);
};

}  // namespace platform
