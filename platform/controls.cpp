/*
 * Gives controls a by-name property interface and builds the different kinds of control. A read
 * goes through get, which first matches the name against the control's kind; set leans on that
 * same match to refuse names the kind lacks, then converts the value and stores it. Switching a
 * timer on by name passes through setEnabled, which reads the machine's clock. The builder
 * functions fill in a fresh Control and return it by value, leaving fields they don't mention at
 * their defaults.
 */
#include "platform/controls.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "platform/machine.h"

namespace platform {

// Enabling counts a full Interval from the present moment, so enabling a timer that is already
// running starts its wait again: with Interval 50, dueAt becomes 50 ms from now. Disabling leaves
// dueAt as it was. The product is taken in 64 bits because Interval may be as large as INT_MAX.
void Control::setEnabled(bool on) {
    Enabled = on;
    if (on) dueAt = machine().now() + std::int64_t(Interval) * kUnitsPerMs;
}

// Returns false and leaves out untouched when this kind of control has no such property.
bool Control::get(const std::string& p, Value& out) const {
    if (isBox() && (p == "Left" || p == "Top" || p == "Width" || p == "Height")) {
        out = Value::single(p == "Left" ? Left : p == "Top" ? Top : p == "Width" ? Width : Height);
        return true;
    }
    if (kind == Kind::Line && (p == "X1" || p == "Y1" || p == "X2" || p == "Y2")) {
        out = Value::single(p == "X1" ? X1 : p == "Y1" ? Y1 : p == "X2" ? X2 : Y2);
        return true;
    }
    if (kind != Kind::Timer && p == "Visible") { out = Value::boolean(Visible); return true; }
    if (kind == Kind::Label && p == "Caption") { out = Value::text(Caption); return true; }
    if ((kind == Kind::Label || kind == Kind::TextBox) && p == "ForeColor") {
        out = Value::colour(ForeColor);
        return true;
    }
    if (kind == Kind::TextBox && p == "Text") { out = Value::text(Text); return true; }
    if (kind == Kind::Timer && p == "Enabled") { out = Value::boolean(Enabled); return true; }
    if (kind == Kind::Timer && p == "Interval") { out = Value::number(Interval); return true; }
    return false;
}

// Returns an empty string on success, otherwise the reason for the refusal; a refused value leaves
// the property unchanged.
std::string Control::set(const std::string& p, const Value& v) {
    Value probe;
    // Only the yes or no matters here, and probe is dropped: Caption on a timer ends at this line.
    if (!get(p, probe)) return "no property " + p;
    std::string why;
    const double d = v.toNumber();
    if (p == "Visible") Visible = v.isTrue();
    else if (p == "Enabled") setEnabled(v.isTrue());
    else if (p == "Caption") Caption = v.toText();
    else if (p == "Text") { Text = v.toText(); caret = Text.get().size(); }
    else if (p == "ForeColor") { if (auto c = wholeWithin(d, 0, 0xFFFFFF, why)) ForeColor = Color(*c); }
    else if (p == "Interval") { if (auto ms = wholeWithin(d, 0, INT_MAX, why)) Interval = int(*ms); }
    // Geometry is single precision: beyond its range a number has no place.
    else if (std::fabs(d) > FLT_MAX) why = "too large for a position";
    else {
        // Y2 needs no test of its own, since get has already limited the names that arrive here. A
        // property newly added to get needs its own branch above, or its value would land in Y2.
        Prop<float>& geometry = p == "Left" ? Left : p == "Top" ? Top : p == "Width" ? Width : p == "Height" ? Height
                              : p == "X1" ? X1 : p == "Y1" ? Y1 : p == "X2" ? X2 : Y2;
        geometry = float(d);
    }
    return why;
}

Control label(std::string name, float left, float top, float width, float height, std::string caption,
              Color colour, Font font, Align align) {
    Control c;
    c.name = std::move(name);
    c.kind = Kind::Label;
    c.Left = left, c.Top = top, c.Width = width, c.Height = height;
    c.Caption = std::move(caption);
    c.ForeColor = colour;
    c.transparent = true;
    c.font = std::move(font);
    c.align = align;
    return c;
}

Control textBox(std::string name, float left, float top, float width, float height, Font font,
                Color fore, Color back, int maxLength) {
    Control c;
    c.name = std::move(name);
    c.kind = Kind::TextBox;
    c.Left = left, c.Top = top, c.Width = width, c.Height = height;
    c.font = std::move(font);
    c.ForeColor = fore;
    c.backColor = back;
    c.maxLength = maxLength;
    c.focusable = true;
    return c;
}

Control image(std::string name, float left, float top, float width, float height, std::string picture) {
    Control c;
    c.name = std::move(name);
    c.kind = Kind::Image;
    c.Left = left, c.Top = top, c.Width = width, c.Height = height;
    c.picture = std::move(picture);
    return c;
}

Control pictureBox(std::string name, float left, float top, float width, float height, std::string picture) {
    Control c = image(std::move(name), left, top, width, height, std::move(picture));
    c.kind = Kind::PictureBox;
    c.transparent = true;
    return c;
}

Control shape(std::string name, float left, float top, float width, float height, ShapeKind kind) {
    Control c;
    c.name = std::move(name);
    c.kind = Kind::Shape;
    c.shape = kind;
    c.Left = left, c.Top = top, c.Width = width, c.Height = height;
    c.Visible = false;
    return c;
}

Control line(std::string name, float x1, float y1, float x2, float y2, bool visible) {
    Control c;
    c.name = std::move(name);
    c.kind = Kind::Line;
    c.X1 = x1, c.Y1 = y1, c.X2 = x2, c.Y2 = y2;
    c.Visible = visible;
    return c;
}

// Enabled is written directly rather than through setEnabled, so no dueAt is worked out here, even
// for a timer built enabled.
Control timer(std::string name, int interval, bool enabled) {
    Control c;
    c.name = std::move(name);
    c.kind = Kind::Timer;
    c.Interval = interval;
    c.Enabled = enabled;
    return c;
}

}  // namespace platform
