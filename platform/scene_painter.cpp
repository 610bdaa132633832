/*
 * Paints the visible screens into the damaged parts of the canvas, leaving the actual drawing to
 * the backend's virtual methods. nextFrame() and the painting meet in each control's Drawn record,
 * which holds its fitted caption and the place tested against a damaged part. Clips nest from
 * damaged part to screen to picture box, so each clipTo() here is paired with an unclip().
 */
#include "platform/scene_painter.h"

#include "platform/form.h"

namespace platform {

Frame ScenePainter::nextFrame(DamageTracker& damage) {
    return platform::nextFrame(damage, {[this](Control& c) -> const FittedText& { return labelFit(c); },
                                        [this](Control& c) -> Drawn& { return drawnOf(c); }});
}

// The fit is cached in the control's Drawn record beside a key made of everything it depends on.
// The reference returned points into that record, so a later refit of the same label changes what
// it refers to.
const FittedText& ScenePainter::labelFit(Control& c) {
    Drawn& drawn = drawnOf(c);
    const Font& font = c.font;
    std::string from = c.Caption.get();
    from.append("\x1f").append(font.face).append("\x1f").append(std::to_string(font.points));
    from.append(font.bold ? "b" : "").append(font.italic ? "i" : "").append("\x1f").append(std::to_string(px(c.Width)));
    // Counting font changes into the key makes fontsChanged() invalidate every label at once,
    // without visiting any of them.
    from.append("\x1f").append(std::to_string(fonts_));
    if (drawn.fittedFrom != from) {
        drawn.fit = fitText(c.Caption, font.points, px(c.Width),
                            [this, &c](const std::string& text, float points) { return measureText(c, text, points); });
        drawn.fittedFrom = std::move(from);
    }
    return drawn.fit;
}

void ScenePainter::paintScene(const Frame& frame) {
    for (const Rect& part : frame.damage.parts) {
        clipTo(part);
        if (frame.scene.onBlack) fill(part, rgb(0, 0, 0));
        for (Form* f : frame.scene.screens) paintForm(*f, part);
        unclip();
    }
}

void ScenePainter::paintForm(Form& f, const Rect& part) {
    const int ox = px(f.left), oy = px(f.top);
    const Rect area = areaOf(f);
    // A screen fills the display (its canvas sits top left), or it is clipped to its own place.
    const bool small = !fillsDisplay(f);
    if (small) clipTo(area);
    // A small screen fills its own area under both clips; one that fills the display paints the
    // whole damaged part, even beyond its own canvas.
    fill(small ? area : part, f.backColor);
    if (!f.picture.empty()) paintPicture(f.picture, ox, oy);
    // Tests the place kept in the Drawn record, not the control's current Left and Top.
    auto inPart = [this, &part](Control& c) { return overlap(drawnOf(c).place, part); };
    // Controls with a container are left out of both loops, because paintControl() draws them
    // along with their picture box.
    for (auto& c : f.controls())
        if (c->Visible && !c->container && !windowed(*c) && inPart(*c)) paintControl(*c, ox, oy);
    for (auto& c : f.controls())
        if (c->Visible && windowed(*c) && inPart(*c)) paintControl(*c, ox, oy);
    if (small) unclip();
}

void ScenePainter::paintControl(Control& c, int ox, int oy) {
    const int x = ox + px(c.Left), y = oy + px(c.Top);
    switch (c.kind) {
    case Kind::Label: paintLabel(c, x, y); break;
    case Kind::TextBox: paintTextBox(c, x, y); break;
    case Kind::Shape: paintShape(c, x, y); break;
    case Kind::Timer: break;
    // A line ignores x and y: lineEnds() starts from the screen's ox and oy and adds the line's
    // own origin.
    case Kind::Line: paintLine(lineEnds(c, ox, oy), c.borderColor); break;
    case Kind::Image:
    case Kind::PictureBox: {
        const Rect box{x, y, px(c.Width), px(c.Height)};
        // Keeps a picture larger than its box, and the box's contained controls, from painting
        // outside it.
        clipTo(box);
        if (c.kind == Kind::PictureBox && !c.transparent) fill(box, c.backColor);
        if (!c.picture.empty()) paintPicture(c.picture, x, y);
        // Segments that belong to the box travel with it and are clipped to it.
        if (c.kind == Kind::PictureBox)
            for (auto& child : c.form->controls())
                if (child->container == &c && child->Visible) paintControl(*child, ox, oy);
        unclip();
        break;
    }
    }
}

}  // namespace platform
