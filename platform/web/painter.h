#pragma once
// Paints the screens and their controls on the page's 800 x 600 canvas (the browser's 2D
// drawing), only within the damaged parts: what lies outside them stays as it was drawn.
#include <string>

#include "platform/scene_painter.h"

namespace platform::web {

class Painter final : public ScenePainter {
public:
    // A font the page draws with has arrived: every text is measured again.
    void fontsArrived() { fontsChanged(); }
    void paint(const Frame& frame) { paintScene(frame); }
    // The fonts the visible screens' texts are drawn in, as the canvas names them, one a line.
    static std::string shownFonts();

private:
    void clipTo(const Rect& r) override;
    void unclip() override;
    void fill(const Rect& r, Color c) override;
    void paintPicture(const std::string& name, int x, int y) override;
    void paintLine(const LineEnds& ends, Color c) override;
    void paintLabel(Control& c, int x, int y) override;
    void paintTextBox(Control& c, int x, int y) override;
    void paintShape(Control& c, int x, int y) override;
    TextSize measureText(Control& c, const std::string& text, float points) override;
    Drawn& drawnOf(Control& c) override;
};

}  // namespace platform::web
