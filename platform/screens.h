#pragma once
// The loaded screens in their order from front to back, the keyboard focus, the delivery of
// keys, clicks and typed text, and the timers. Both backends feed their events in here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/platform.h"

namespace platform {

// Virtual-key codes of the keys the game and its text boxes use.
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27,
              Space = 32, PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38,
              Right = 39, Down = 40, Delete = 46;
}

// One machine's screens (platform::screens() gives those of the machine running here).
class Screens {
public:

    // Front to back.
    const std::vector<Form*>& order() const { return order_; }
    Form* front() const;  // the front visible screen: it has the keyboard
    Control* focus() const;
    // Whether the focus's caret is drawn in the text box: not in one that the player at this
    // machine does not type into (in a network match, the other seat's boxes, as
    // "Form4.Text1"), though the shared game's focus is there.
    bool showsCaret(const Control& box) const;
    std::vector<std::string> typedElsewhere;

    void keyDown(int code);
    void keyUp(int code);
    void typeText(const std::string& utf8);
    void click(Control* c);
    Control* controlAt(float xTwips, float yTwips, Form** formOut = nullptr) const;

    // The earliest moment at which an enabled timer is due, or -1.
    std::int64_t nextTimerDue() const;
    // Ticks the earliest timer due at or before `moment`; false when none is.
    bool tickDueTimer(std::int64_t moment);

    // Screen lifecycle bookkeeping, called by Form.
    void loaded(Form* f);
    void closed(Form* f, std::vector<std::unique_ptr<Control>> controls);
    void toFront(Form* f);

    // Something drawn changed since the display last took it: the window redraws only then.
    bool changed = true;

private:
    // Counts nested event handling, so that controls of a closed screen are freed only
    // when no handler of theirs can still be running.
    struct Handling {
        explicit Handling(Screens& s);
        ~Handling();
        Screens& screens;
    };
    void editText(Control& box, int code);

    std::vector<Form*> order_;
    std::vector<std::unique_ptr<Control>> graveyard_;
    int depth_ = 0;
};

// What a display shows and the pointer meets: the screens of this thread's machine, or none
// between runs (a window that shows only its notices while two players meet).
const Screens& shownScreens();
// Whether the scene of this thread's machine changed since the last time it was taken.
bool takeSceneChange();

}  // namespace platform
