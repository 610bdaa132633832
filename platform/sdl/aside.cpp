#include "platform/sdl/aside.h"

#include <algorithm>

#include "platform/sdl/display.h"
#include "platform/sdl/window.h"

namespace platform::sdl {

void Aside::showNotice(const std::string& text) {
    noticeUntil_ = -1;
    if (window_.display_->showNotice(text)) window_.redraw_ = true;
}

void Aside::showNotice(const std::string& text, std::chrono::milliseconds shownFor) {
    showNotice(text);
    noticeUntil_ = window_.realNow() + shownFor.count() * kUnitsPerMs;
}

void Aside::expire(std::int64_t realNow) {
    if (noticeUntil_ >= 0 && realNow >= noticeUntil_) showNotice("");
}

// Virtual time stands meanwhile; after a wait longer than a pass the next pass restarts the
// schedule (keepPace) rather than catching up.
bool Aside::waitAside(int ms) {
    window_.waitUntil(window_.virtualNow() + std::max(ms, 0) * kUnitsPerMs, Window::Until::Leave);
    return window_.askedToLeave();
}

void Aside::fallBack(std::chrono::microseconds by) { window_.origin_ += by.count() * kUnitsPerMs / 1000; }

void Aside::showTitle(const std::string& title) { window_.display_->setTitle(title); }

void Aside::startAgain() {
    window_.started_ = false;
    // What came between two runs (a click as a guest knocked, an Escape that left a wait) is no
    // one's: the new game does not start with it.
    window_.inputs_.clear();
    // The new game is drawn whole.
    window_.display_->invalidate();
    window_.redraw_ = true;
}

}  // namespace platform::sdl
