/*
 * Carries a screen through load, show, hide and close, and gives outside code access to its
 * variables by name. Loading rebuilds the controls from design(), and Screens is told of each
 * load, move to the front and close. The flags are set before the load handler runs, so that
 * handler may itself show or close the screen, and loaded_ is tested again after a handler has
 * run. The bind overloads fill vars_ with a reader and a writer that returns why it refused a
 * value.
 */
#include "platform/form.h"

#include "platform/platform.h"
#include "platform/screens.h"

namespace platform {

Form::Form(std::string name) : name_(std::move(name)) {}

// Each control has its own allocation, so the returned reference stays good while the vector
// grows.
Control& Form::add(Control c) {
    c.form = this;
    controls_.push_back(std::make_unique<Control>(std::move(c)));
    return *controls_.back();
}

void Form::load() {
    if (loaded_) return;
    controls_.clear();
    design();
    // The design only records Enabled; going through setEnabled starts the timer's count.
    for (auto& c : controls_)
        if (c->kind == Kind::Timer && c->Enabled) c->setEnabled(true);
    focused = nullptr;
    for (auto& c : controls_)
        if (c->focusable) { focused = c.get(); break; }
    loaded_ = true;
    visible_ = false;
    loadedOn_ = &screens();
    loadedOn_->loaded(this);
    markSceneChanged();
    onLoad();
}

void Form::show() {
    load();
    if (!loaded_) return;  // its load handler closed it again
    visible_ = true;
    loadedOn_->toFront(this);
    markSceneChanged();
}

void Form::hide() {
    visible_ = false;
    markSceneChanged();
}

void Form::close() {
    if (!loaded_) return;
    onUnload();
    // The close handler runs while the controls still exist. If the screen is already closed when
    // it returns, nothing is left to do.
    if (!loaded_) return;
    loaded_ = false;
    visible_ = false;
    focused = nullptr;
    loadedOn_->closed(this, std::move(controls_));
    controls_.clear();
    markSceneChanged();
}

Control* Form::find(const std::string& n) const {
    for (auto& c : controls_)
        if (c->name == n) return c.get();
    return nullptr;
}

// The names are kept after they are first learnt. For a screen not loaded design() runs just for
// them, so it must do nothing beyond adding controls.
bool Form::hasDesignControl(const std::string& n) {
    if (designNames_.empty()) {
        if (loaded_) {
            for (auto& c : controls_) designNames_.insert(c->name);
        } else {
            // Run the design once on the side to learn the names; nothing is shown or kept.
            design();
            for (auto& c : controls_) designNames_.insert(c->name);
            controls_.clear();
        }
    }
    return designNames_.count(n) > 0;
}

namespace {
const std::string kNotText = "wrong kind of value (a number or a boolean)";
const std::string kText = "wrong kind of value (a quoted text)";
}  // namespace

// Both functions keep the pointer, so the variable must live as long as its entry in vars_.
// Binding a name again replaces the earlier entry.
void Form::bind(const std::string& n, double* v) {
    vars_[n] = {[v] { return Value::number(*v); }, [v](const Value& x) {
                    if (x.kind() == Value::Kind::Text) return kNotText;
                    *v = x.toNumber();
                    return std::string();
                }};
}

void Form::bind(const std::string& n, bool* v) {
    vars_[n] = {[v] { return Value::boolean(*v); }, [v](const Value& x) {
                    if (x.kind() == Value::Kind::Text) return kNotText;
                    *v = x.isTrue();
                    return std::string();
                }};
}

// Reads as a boolean but stores the number, so after writing 5 it reads as true. When wholeWithin
// gives no result, the variable keeps its old value and the reason goes back.
void Form::bind(const std::string& n, std::int16_t* v) {
    vars_[n] = {[v] { return Value::boolean(*v != 0); }, [v](const Value& x) {
                    if (x.kind() == Value::Kind::Text) return kNotText;
                    std::string why;
                    if (auto i = wholeWithin(x.toNumber(), INT16_MIN, INT16_MAX, why)) *v = std::int16_t(*i);
                    return why;
                }};
}

void Form::bind(const std::string& n, Value* v) {
    vars_[n] = {[v] { return *v; }, [v](const Value& x) {
                    *v = x;
                    return std::string();
                }};
}

void Form::bind(const std::string& n, std::string* v) {
    vars_[n] = {[v] { return Value::text(*v); }, [v](const Value& x) {
                    if (x.kind() != Value::Kind::Text) return kText;
                    *v = x.toText();
                    return std::string();
                }};
}

// UL sets UpLeft; a lower-case ul matches no word and is refused, leaving the variable alone.
void Form::bind(const std::string& n, Direction* v) {
    vars_[n] = {[v] { return Value::text(std::string(wordOf(*v))); }, [v](const Value& x) {
                    const auto d = x.kind() == Value::Kind::Text ? directionNamed(x.toText()) : std::nullopt;
                    if (!d) return std::string("not a direction (UP, DOWN, LEFT, RIGHT, UL, UR, DL, DR or \"\")");
                    *v = *d;
                    return std::string();
                }};
}

}  // namespace platform
