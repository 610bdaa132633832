#pragma once
// A screen of the game: one object for the whole run. Loading creates its controls from
// their design settings and runs its load handler; closing runs its close handler and
// destroys the controls; the screen's own variables outlive a close.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/direction.h"

namespace platform {

class Screens;

class Form {
public:
    explicit Form(std::string name);
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& name() const { return name_; }
    bool loaded() const { return loaded_; }
    bool visible() const { return visible_; }
    // The screens of the machine it was last loaded on (while that machine lives), or none
    // before its first load.
    const Screens* loadedOn() const { return loadedOn_; }

    void load();   // nothing if already loaded
    void show();   // loads if needed, makes visible, brings to front and gives the focus
    void hide();
    void close();  // nothing if not loaded

    Control* find(const std::string& controlName) const;
    const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
    bool hasDesignControl(const std::string& controlName);
    Control* focused = nullptr;

    // The window: its place on the display, look and mouse pointer picture.
    float left = 0, top = 0, width = 12000, height = 9000;
    Color backColor = rgb(0, 0, 0);
    std::string picture;
    std::string pointer;  // a picture of its own for the mouse pointer, or empty
    std::string padStart;  // the control a gamepad's Start button clicks, or empty

    // The screen's variables by name, for the scenario driver; set returns why a value does
    // not fit the variable (empty: written).
    struct Var {
        std::function<Value()> get;
        std::function<std::string(const Value&)> set;
    };
    const std::map<std::string, Var>& vars() const { return vars_; }

protected:
    virtual void design() = 0;  // adds the controls with their design settings
    virtual void onLoad() {}
    virtual void onUnload() {}
    Control& add(Control c);

    void bind(const std::string& n, double* v);
    void bind(const std::string& n, bool* v);
    void bind(const std::string& n, std::int16_t* v);  // 16-bit integers used as booleans
    void bind(const std::string& n, Value* v);
    void bind(const std::string& n, std::string* v);
    void bind(const std::string& n, Direction* v);  // read and written as its word

private:
    std::string name_;
    Screens* loadedOn_ = nullptr;
    bool loaded_ = false;
    bool visible_ = false;
    std::vector<std::unique_ptr<Control>> controls_;
    std::set<std::string> designNames_;
    std::map<std::string, Var> vars_;
};

}  // namespace platform
