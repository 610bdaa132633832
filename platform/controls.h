#pragma once
// The controls of a screen: their design settings and their state. Geometry is in twips,
// single precision; the view converts to pixels only when it draws.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/value.h"

namespace platform {

class Form;

// Marks the scene of this thread's machine changed, so that its window redraws (nothing
// outside a machine).
void markSceneChanged();

// A property that marks the scene changed when it is written; reads like a plain value.
template <typename T>
class Prop {
public:
    Prop(T v = T()) : v_(v) {}
    Prop(const Prop&) = default;
    Prop& operator=(T v) {
        if (!(v_ == v)) { v_ = v; markSceneChanged(); }
        return *this;
    }
    Prop& operator=(const Prop& o) { return *this = o.v_; }
    operator const T&() const { return v_; }
    const T& get() const { return v_; }
private:
    T v_;
};

enum class Kind { Label, TextBox, Image, Shape, PictureBox, Line, Timer };
enum class Align { Left, Center, Right };
enum class ShapeKind { Rectangle, Circle };

struct Font {
    std::string face;
    float points = 8.25f;
    bool bold = false;
    bool italic = false;
};

// Backend-owned drawing state of a control (textures and the like), freed with it.
struct RenderCache {
    virtual ~RenderCache() = default;
};

struct Control {
    std::string name;
    Kind kind = Kind::Label;
    Form* form = nullptr;
    Control* container = nullptr;  // segments of the puck and the mallets travel with their box

    // Boxes
    Prop<float> Left, Top, Width, Height;
    // Segments
    Prop<float> X1, Y1, X2, Y2;
    Prop<bool> Visible = true;

    // Labels and text boxes
    Prop<std::string> Caption;
    Prop<Color> ForeColor = rgb(0, 0, 0);
    Color backColor = rgb(255, 255, 255);
    bool transparent = false;
    Font font;
    Align align = Align::Left;
    Prop<std::string> Text;
    int maxLength = 0;  // 0: no limit
    bool locked = false;  // a text box that shows its text but takes no editing
    Prop<std::size_t> caret = 0;  // byte offset into Text

    // Pictures (images, picture boxes) and shapes
    std::string picture;
    ShapeKind shape = ShapeKind::Rectangle;
    Color borderColor = rgb(0, 0, 0);
    int borderWidth = 1;
    bool filled = false;
    Color fillColor = rgb(0, 0, 0);

    // Timers
    Prop<bool> Enabled = false;
    Prop<int> Interval = 0;
    std::int64_t dueAt = 0;  // in platform time units; meaningful while enabled

    bool focusable = false;
    std::function<void()> onClick;
    std::function<void(int)> onKeyDown;
    std::function<void(int)> onKeyUp;
    std::function<void()> onTick;

    std::unique_ptr<RenderCache> cache;

    bool isBox() const { return kind != Kind::Line && kind != Kind::Timer; }
    // Screen position of a segment end or box corner, adding the container's place.
    float originX() const { return container ? float(container->Left) : 0.0f; }
    float originY() const { return container ? float(container->Top) : 0.0f; }

    // Timer: enabling starts a fresh count.
    void setEnabled(bool on);

    // Driver access by property name; a false result means no such property for this kind.
    bool get(const std::string& prop, Value& out) const;
    // Writes a property this kind has; returns why the value does not fit it (empty: written).
    std::string set(const std::string& prop, const Value& v);
};

// Design helpers: each returns a control with its design settings.
Control label(std::string name, float left, float top, float width, float height, std::string caption,
              Color colour, Font font, Align align = Align::Left);
Control textBox(std::string name, float left, float top, float width, float height, Font font,
                Color fore, Color back, int maxLength = 0);
Control image(std::string name, float left, float top, float width, float height, std::string picture);
Control pictureBox(std::string name, float left, float top, float width, float height, std::string picture);
Control shape(std::string name, float left, float top, float width, float height,
              ShapeKind kind = ShapeKind::Rectangle);
Control line(std::string name, float x1, float y1, float x2, float y2, bool visible = false);
Control timer(std::string name, int interval, bool enabled);

}  // namespace platform
