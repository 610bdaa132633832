/*
 * Keeps the loaded forms in front-to-back order and passes keys, typed text, clicks and timer
 * ticks to the controls they belong to. Keyboard input goes to the focused control of the foremost
 * visible form, looked up afresh for each event. Callbacks run under a Handling guard, so a form
 * closed from its own callback leaves its controls in graveyard_ until the outermost handler is
 * done. Timers are polled: nextTimerDue() gives the earliest moment and tickDueTimer() fires one
 * timer per call.
 */
#include "platform/screens.h"

#include <algorithm>

#include "platform/platform.h"

namespace platform {

Screens::Handling::Handling(Screens& s) : screens(s) { ++screens.depth_; }

Screens::Handling::~Handling() {
    // Handlers can nest when a callback triggers another one, so controls are destroyed only when
    // the last guard goes; an inner one may still leave callers using them.
    if (--screens.depth_ == 0) screens.graveyard_.clear();
}

Form* Screens::front() const {
    for (Form* f : order_)
        if (f->visible()) return f;
    return nullptr;
}

Control* Screens::focus() const {
    Form* f = front();
    return f ? f->focused : nullptr;
}

bool Screens::showsCaret(const Control& box) const {
    if (focus() != &box) return false;
    const std::string name = box.form ? box.form->name() + "." + box.name : box.name;
    return std::find(typedElsewhere.begin(), typedElsewhere.end(), name) == typedElsewhere.end();
}

// Removing the form before inserting it keeps it in the order once, which is why toFront() can
// reuse this.
void Screens::loaded(Form* f) {
    order_.erase(std::remove(order_.begin(), order_.end(), f), order_.end());
    order_.insert(order_.begin(), f);
}

void Screens::toFront(Form* f) { loaded(f); }

// Takes ownership of the form's controls. Outside any handler nothing can still be running on
// them, so they are freed at once.
void Screens::closed(Form* f, std::vector<std::unique_ptr<Control>> controls) {
    order_.erase(std::remove(order_.begin(), order_.end(), f), order_.end());
    for (auto& c : controls) graveyard_.push_back(std::move(c));
    if (depth_ == 0) graveyard_.clear();
}

namespace {

// In UTF-8 the bytes after a character's first have the form 10xxxxxx. Counting the other bytes
// therefore counts characters: "é" is two bytes but one character.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t characters(const std::string& s) {
    return std::size_t(std::count_if(s.begin(), s.end(), [](char c) { return !isContinuation(c); }));
}

}  // namespace

void Screens::editText(Control& box, int code) {
    std::string text = box.Text;
    // The caret is a byte offset; it is clamped because the text may have become shorter since it
    // was set.
    std::size_t caret = std::min<std::size_t>(box.caret, text.size());
    // Steps over whole characters: in "aé" (three bytes) from caret 3 it passes the continuation
    // byte at 2 and stops at 1. It needs i above 0, which both callers check.
    auto back = [&](std::size_t i) {
        do --i; while (i > 0 && isContinuation(text[i]));
        return i;
    };
    auto forward = [&](std::size_t i) {
        do ++i; while (i < text.size() && isContinuation(text[i]));
        return i;
    };
    // A locked box refuses changes, but the caret can still be moved in it.
    if (box.locked && (code == vk::Back || code == vk::Delete)) return;
    switch (code) {
    case vk::Back:
        if (caret > 0) {
            std::size_t start = back(caret);
            text.erase(start, caret - start);
            caret = start;
        }
        break;
    case vk::Delete:
        if (caret < text.size()) text.erase(caret, forward(caret) - caret);
        break;
    case vk::Left: if (caret > 0) caret = back(caret); break;
    case vk::Right: if (caret < text.size()) caret = forward(caret); break;
    case vk::Home: caret = 0; break;
    case vk::End: caret = text.size(); break;
    default: return;
    }
    box.Text = text;
    box.caret = caret;
}

void Screens::keyDown(int code) {
    Handling h(*this);
    Control* c = focus();
    if (!c) return;
    if (c->kind == Kind::TextBox) {
        if (code == vk::Tab) {
            // Focus moves to the next text box in the screen's order, round to the first.
            auto& list = c->form->controls();
            auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
            for (std::size_t n = 1; n <= list.size(); ++n) {
                // The index wraps round, and the last step comes back to the box itself, so the
                // focus stays put if nothing else is focusable. Tab ends here and does not reach
                // onKeyDown.
                Control* next = list[(std::size_t(it - list.begin()) + n) % list.size()].get();
                if (next->focusable) { c->form->focused = next; changed = true; break; }
            }
            return;
        }
        // The edit comes before onKeyDown, so the callback sees the text as the key left it.
        editText(*c, code);
    }
    if (c->onKeyDown) c->onKeyDown(code);
}

void Screens::keyUp(int code) {
    Handling h(*this);
    Control* c = focus();
    if (c && c->onKeyUp) c->onKeyUp(code);
}

void Screens::typeText(const std::string& utf8) {
    Handling h(*this);
    Control* c = focus();
    if (!c || c->kind != Kind::TextBox || c->locked) return;
    std::string text = c->Text;
    std::size_t caret = std::min<std::size_t>(c->caret, text.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        while (i + n < utf8.size() && isContinuation(utf8[i + n])) ++n;
        if (static_cast<unsigned char>(utf8[i]) < 0x20) { i += n; continue; }  // no control characters
        // The limit counts characters, not bytes: with maxLength 3, "aé" still takes one more.
        // Once the box is full the rest of the input is dropped, and what already fitted is kept.
        if (c->maxLength > 0 && characters(text) >= std::size_t(c->maxLength)) break;
        text.insert(caret, utf8, i, n);
        caret += n;
        i += n;
    }
    c->Text = text;
    c->caret = caret;
}

void Screens::click(Control* c) {
    Handling h(*this);
    if (!c || !c->form) return;
    Form* f = c->form;
    // The form comes to the front and the focus moves before onClick runs, so the callback sees
    // the new state. It comes last because it may close the form.
    if (front() != f) toFront(f);
    if (c->focusable) f->focused = c;
    changed = true;
    if (c->onClick) c->onClick();
}

// The first visible form that contains the point decides the result: if none of its controls
// answers there, the result is null and forms behind it are not tried, though formOut still names
// it.
Control* Screens::controlAt(float x, float y, Form** formOut) const {
    for (Form* f : order_) {
        if (!f->visible()) continue;
        float fx = x - f->left, fy = y - f->top;
        if (fx < 0 || fy < 0 || fx >= f->width || fy >= f->height) continue;
        if (formOut) *formOut = f;
        auto& list = f->controls();
        // Boxes that take the keyboard lie above the drawn ones; among each, later ones on top.
        for (int pass = 0; pass < 2; ++pass) {
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                Control& c = **it;
                if (!c.isBox() || !c.Visible || c.container) continue;
                bool windowed = c.kind == Kind::TextBox || c.kind == Kind::PictureBox;
                // The first pass takes text and picture boxes, the second the drawn controls.
                // Walking the list backwards finds the topmost of each first.
                if (windowed != (pass == 0)) continue;
                if (!c.onClick && !c.focusable) continue;
                if (fx >= c.Left && fx < c.Left + c.Width && fy >= c.Top && fy < c.Top + c.Height) return &c;
            }
        }
        return nullptr;
    }
    if (formOut) *formOut = nullptr;
    return nullptr;
}

// Looks at hidden forms too, since their enabled timers keep running. Gives -1 when no timer is
// enabled.
std::int64_t Screens::nextTimerDue() const {
    std::int64_t best = -1;
    for (Form* f : order_)
        for (auto& c : f->controls())
            if (c->kind == Kind::Timer && c->Enabled && (best < 0 || c->dueAt < best)) best = c->dueAt;
    return best;
}

bool Screens::tickDueTimer(std::int64_t moment) {
    Control* due = nullptr;
    for (Form* f : order_)
        for (auto& c : f->controls())
            if (c->kind == Kind::Timer && c->Enabled && c->dueAt <= moment && (!due || c->dueAt < due->dueAt))
                due = c.get();
    if (!due) return false;
    Handling h(*this);
    // Counts on from the due moment, not from now, so a late tick does not shift later ones. An
    // interval of 50 ms adds 1500 units: due at 1000 and handled at 4000, it is next due at 2500
    // and fires again on a following call.
    due->dueAt += std::int64_t(due->Interval) * kUnitsPerMs;  // a timer goes on ticking while enabled
    // Without this a zero interval would stay due for ever. Doing it before onTick lets the
    // callback enable the timer again.
    if (due->Interval <= 0) due->Enabled = false;
    if (due->onTick) due->onTick();
    return true;
}

}  // namespace platform
