/*
 * Works out where each control of the visible screens draws and condenses what it shows into a
 * string, its look. nextFrame() takes the scene, tells the tracker which screens are shown, then
 * reports place and look control by control before it takes the damage. The backend's Measures
 * supply the fitted label text and the Drawn record that goes with each report.
 */
#include "platform/placement.h"

#include <algorithm>
#include <cstdlib>

#include "platform/screens.h"

namespace platform {

int alignOffset(const Control& c, int textWidth) {
    // With a box of 100 pixels and a text of 60 the room is 40, so centred text starts at 20 and
    // right-aligned text at 40; a text of 120 leaves no room and starts at 0.
    const int room = std::max(0, px(c.Width) - textWidth);
    return c.align == Align::Center ? room / 2 : c.align == Align::Right ? room : 0;
}

Rect cutToColumns(Rect r, const Rect& box) {
    int x0 = std::max(r.x, box.x), x1 = std::min(r.x + r.w, box.x + box.w);
    r.x = x0;
    r.w = std::max(0, x1 - x0);
    return r;
}

LineEnds lineEnds(const Control& c, int ox, int oy) {
    return {ox + px(c.originX() + c.X1), oy + px(c.originY() + c.Y1), ox + px(c.originX() + c.X2),
            oy + px(c.originY() + c.Y2)};
}

bool windowed(const Control& c) { return c.kind == Kind::PictureBox || c.kind == Kind::TextBox; }

Rect placeOf(Control& c, int ox, int oy, const Measures& measures, std::string& look) {
    // A control inside a hidden container counts as hidden too; nextFrame() still reports it, with
    // an empty place and an empty look.
    if (!c.Visible || c.kind == Kind::Timer || (c.container && !c.container->Visible)) return {};
    int x = ox + px(c.Left), y = oy + px(c.Top);
    Rect box{x, y, px(c.Width), px(c.Height)};
    switch (c.kind) {
    case Kind::Label: {
        const FittedText& fit = measures.label(c);
        const TextSize size = fit.size;
        // append, not +: GCC 12 at -O3 gives a false -Wrestrict warning on std::string's operator+.
        look.append(fit.text).append("\x1f").append(std::to_string(fit.points)).append("\x1f");
        look.append(std::to_string(c.ForeColor.get()));
        if (!c.transparent) look.append("#").append(std::to_string(c.backColor));
        // A text still wider than its box (a single character) is cut at the box's right edge.
        Rect text = cutToColumns({x + alignOffset(c, size.w), y, size.w, size.h}, box);
        // An opaque label covers its whole box, a transparent one just its text. The text's height
        // is not cut, so the union matters when the text is taller than the box.
        return unite(text, c.transparent ? text : box);
    }
    case Kind::TextBox:
        // The caret's position and whether it shows are part of the look, so moving the caret
        // changes the look even when the text stays the same.
        look = c.Text.get() + '\x1f' + std::to_string(c.caret.get()) + (shownScreens().showsCaret(c) ? "|" : "") +
               std::to_string(c.ForeColor.get());
        return box;
    case Kind::Line: {
        const auto [x1, y1, x2, y2] = lineEnds(c, ox, oy);
        look = std::to_string(c.borderColor);
        // Both end pixels belong to the line: ends at x 10 and 14 give a width of 5, and a
        // horizontal line gets a height of 1 instead of an empty place.
        return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1};
    }
    case Kind::Shape:
        look = std::to_string(int(c.shape)) + ':' + std::to_string(c.filled) + ':' + std::to_string(c.fillColor) + ':' +
               std::to_string(c.borderColor) + ':' + std::to_string(c.borderWidth);
        return box;
    default:
        look = c.picture;
        return box;
    }
}

Frame nextFrame(DamageTracker& damage, const Measures& measures) {
    Frame frame{visibleScene(), {}};
    damage.screensShown(frame.scene.screens);
    for (Form* f : frame.scene.screens) {
        int ox = px(f->left), oy = px(f->top);
        for (auto& c : f->controls()) {
            std::string look;
            Rect now = placeOf(*c, ox, oy, measures, look);
            damage.controlNow(measures.drawn(*c), now, std::move(look));
        }
    }
    frame.damage = damage.take();
    return frame;
}

}  // namespace platform
