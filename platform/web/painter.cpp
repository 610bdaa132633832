/*
 * Draws each kind of control by handing plain rectangles, lines, text and pictures to the page's
 * script through small JavaScript bridges. The painting methods work in whole pixels from the
 * position they are given. What must outlast one drawing (a text box's scroll, a circle already
 * made, the record of what was drawn) sits in a cache that hangs on the control itself.
 */
#include "platform/web/painter.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/circle.h"
#include "platform/screens.h"
#include "platform/stand_ins.h"

namespace platform::web {

namespace {

// clang-format off
EM_JS(void, fillRect, (int x, int y, int w, int h, int colour), { Blixo.fill(x, y, w, h, colour); });
EM_JS(void, clipRect, (int x, int y, int w, int h), { Blixo.clip(x, y, w, h); });
EM_JS(void, restoreClip, (), { Blixo.unclip(); });
EM_JS(void, drawPicture, (const char* name, int x, int y), { Blixo.picture(UTF8ToString(name), x, y); });
EM_JS(void, drawLine, (int x1, int y1, int x2, int y2, int colour), { Blixo.line(x1, y1, x2, y2, colour); });
// A bridge call returns a single number, so the box's two sizes come packed in one int: the width
// in the high 16 bits, the height in the low 16.
EM_JS(int, circleBox, (int x, int y, int d), { return Blixo.circleBox(x, y, d); });
EM_JS(double, canvasScale, (), { return Blixo.scale(); });
// The script gets a view of the program's own memory, four bytes a pixel, not a copy: it holds
// good only while the caller's vector lives.
EM_JS(int, makeCircle, (int w, int h, const std::uint8_t* pixels), {
    return Blixo.makeCircle(w, h, HEAPU8.subarray(pixels, pixels + w * h * 4));
});
EM_JS(void, dropCircle, (int circle), { Blixo.dropCircle(circle); });
EM_JS(void, drawCircle, (int circle, int x, int y), { Blixo.drawCircle(circle, x, y); });
EM_JS(int, measureText, (const char* font, const char* text), {
    return Blixo.measure(UTF8ToString(font), UTF8ToString(text));
});
EM_JS(void, drawText, (const char* font, const char* text, int colour, int x, int y), {
    Blixo.text(UTF8ToString(font), UTF8ToString(text), colour, x, y);
});
// clang-format on

int jsColour(Color c) { return int(c & 0xFFFFFF); }

// What the page keeps of a control: where and what it drew last, and its circle (the page's
// number for it).
struct PaintedControl : RenderCache {
    int scroll = 0;  // text boxes: how far the text is scrolled to keep the caret in view
    KeptCircle<int> circle;
    Drawn drawn;
    ~PaintedControl() override {
        // 0 means no circle was made. The page cannot tell when a control goes, so its circle is
        // dropped here.
        if (circle.made) dropCircle(circle.made);
    }
};

// Makes the cache on first use. The cast is unchecked, so nothing else may put another kind of
// RenderCache on a control this painter draws.
PaintedControl& paintedOf(Control& c) {
    if (!c.cache) c.cache = std::make_unique<PaintedControl>();
    return static_cast<PaintedControl&>(*c.cache);
}

// The control's font as the canvas names it: style, size in pixels and families, the
// fallbacks last for the characters its stand-in lacks.
std::string cssFont(const Font& font) {
    const StandIn standIn = standInFor(font.face);
    char size[32];
    std::snprintf(size, sizeof size, "%.2fpx", double(font.points * standIn.scale * kPixelsPerPoint));
    // The canvas takes a font only in CSS order: style and weight, then size, then families. It
    // ignores a string it cannot parse and keeps the font set before.
    return std::string(font.italic ? "italic " : "") + (font.bold ? "bold " : "") + size + " \"" + standIn.family +
           "\", \"" + kFallbackFamily + "\", \"Symbola\", \"WenQuanYi Micro Hei\"";
}

// The width comes in the high 16 bits and the height in the low 16: a text 120 wide and 19 high
// arrives as 120 * 65536 + 19 = 7864339. Empty text is answered here without asking the page.
TextSize measure(const Font& font, const std::string& text) {
    if (text.empty()) return {};
    const int packed = measureText(cssFont(font).c_str(), text.c_str());
    return {packed >> 16, packed & 0xFFFF};
}

// The control's font at another size.
Font at(Font font, float points) {
    font.points = points;
    return font;
}

}  // namespace

// A text box counts even while empty, since text may yet be typed in it; a label counts only with
// a caption. Repeats stay: two labels in one font give two equal lines.
std::string Painter::shownFonts() {
    std::string fonts;
    for (const Form* form : shownScreens().order()) {
        if (!form->visible()) continue;
        for (const auto& c : form->controls())
            if (c->Visible && (c->kind == Kind::TextBox || (c->kind == Kind::Label && !c->Caption.get().empty())))
                fonts += cssFont(c->font) + '\n';
    }
    return fonts;
}

// Inside the class this name hides the bridge called measureText, so the call goes through
// measure(). at() changes a copy, and the control keeps its own font size.
TextSize Painter::measureText(Control& c, const std::string& text, float points) {
    return measure(at(c.font, points), text);
}

Drawn& Painter::drawnOf(Control& c) { return paintedOf(c).drawn; }

void Painter::clipTo(const Rect& r) { clipRect(r.x, r.y, r.w, r.h); }
void Painter::unclip() { restoreClip(); }
void Painter::fill(const Rect& r, Color c) { fillRect(r.x, r.y, r.w, r.h, jsColour(c)); }
void Painter::paintPicture(const std::string& name, int x, int y) { drawPicture(name.c_str(), x, y); }

void Painter::paintLine(const LineEnds& ends, Color c) {
    drawLine(ends.x1, ends.y1, ends.x2, ends.y2, jsColour(c));
}

void Painter::paintLabel(Control& c, int x, int y) {
    const Rect box{x, y, px(c.Width), px(c.Height)};
    if (!c.transparent) fill(box, c.backColor);
    const FittedText& fit = labelFit(c);
    // Without text the work ends here, but the background above has already been painted.
    if (fit.size.w == 0) return;
    const int textX = x + alignOffset(c, fit.size.w);
    // The offset and the clip both come from the fitted size, so the text is drawn at fit.points
    // too, not at the font's own size.
    clipTo(cutToColumns({textX, y, fit.size.w, fit.size.h}, box));
    drawText(cssFont(at(c.font, fit.points)).c_str(), fit.text.c_str(), jsColour(c.ForeColor), textX, y);
    unclip();
}

void Painter::paintTextBox(Control& c, int x, int y) {
    const Rect box{x, y, px(c.Width), px(c.Height)};
    fill(box, c.backColor);
    // A sunken edge: dark above and left, light below and right.
    fill({x, y, box.w, 1}, rgb(96, 96, 96));
    fill({x, y, 1, box.h}, rgb(96, 96, 96));
    // Drawn after the dark edges, so the corners they share, bottom left and top right, come out
    // light.
    fill({x, y + box.h - 1, box.w, 1}, rgb(224, 224, 224));
    fill({x + box.w - 1, y, 1, box.h}, rgb(224, 224, 224));

    const std::string& text = c.Text;
    PaintedControl& painted = paintedOf(c);
    const int margin = 4;
    const Rect inner{x + margin, y + 1, box.w - 2 * margin, box.h - 2};
    // The caret counts bytes of the text; one past the end is taken as standing at the end.
    const std::string before = text.substr(0, std::min<std::size_t>(c.caret, text.size()));
    // With an inner width of 100 and no scroll yet, a caret at 150 passes 98, so the scroll
    // becomes 52: the caret, 2 pixels wide, is drawn at 98 and just fits.
    const int caretX = measure(c.font, before).w;
    // Scroll so that the caret stays inside the box.
    if (caretX - painted.scroll > inner.w - 2) painted.scroll = caretX - inner.w + 2;
    // Going back to 30 from a scroll of 52 brings the scroll down to 30, the caret at the left
    // edge. Positions between the two limits leave it alone, so the text does not jump.
    if (caretX < painted.scroll) painted.scroll = caretX;
    clipTo(inner);
    if (!text.empty()) drawText(cssFont(c.font).c_str(), text.c_str(), jsColour(c.ForeColor), inner.x - painted.scroll, y + 2);
    if (shownScreens().showsCaret(c)) {
        // Measured on fixed letters, because an empty text has no height and the caret must show
        // there too.
        const int height = measure(c.font, "Hg").h;
        fill({inner.x + caretX - painted.scroll, y + 4, 2, std::max(4, height - 4)}, c.ForeColor);
    }
    unclip();
}

void Painter::paintShape(Control& c, int x, int y) {
    const int w = px(c.Width), h = px(c.Height);
    if (c.shape == ShapeKind::Rectangle) {
        if (c.filled) fill({x, y, w, h}, c.fillColor);
        for (int i = 0; i < c.borderWidth; ++i) {
            const int ew = w - 2 * i, eh = h - 2 * i;
            // A border thicker than the shape ends here: a 10 x 4 box draws rings of 10 x 4 and 8
            // x 2, and the next would be 6 x 0.
            if (ew <= 0 || eh <= 0) break;
            fill({x + i, y + i, ew, 1}, c.borderColor);
            fill({x + i, y + i + eh - 1, ew, 1}, c.borderColor);
            fill({x + i, y + i, 1, eh}, c.borderColor);
            fill({x + i + ew - 1, y + i, 1, eh}, c.borderColor);
        }
        return;
    }
    // A circle: the largest that fits the box, centred, smoothed at its rim.
    const int d = std::min(w, h), left = x + (w - d) / 2, top = y + (h - d) / 2;
    const int box = circleBox(left, top, d);
    KeptCircle<int>& circle = paintedOf(c).circle;
    // The canvas scale is part of the look, so a resized canvas gets its circle made anew. The
    // position is not: a moved circle is reused while its box keeps its size.
    const CircleLook look{box >> 16, box & 0xFFFF, c.fillColor, c.borderColor, c.filled, float(canvasScale())};
    if (circle.stale(look)) {
        // The old circle goes first; once its number is overwritten, nothing could drop it.
        if (circle.made) dropCircle(circle.made);
        const std::vector<std::uint8_t> pixels = circlePixels(look);
        circle.made = makeCircle(look.w, look.h, pixels.data());
        circle.look = look;
    }
    drawCircle(circle.made, left, top);
}

}  // namespace platform::web
