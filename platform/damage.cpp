/*
 * Works out which screens can be seen and which canvas pixels need drawing again. Screens become
 * pixel rectangles, and the changes reported between two frames go through add, which merges those
 * that overlap. Reports must come before take, which hands over the damage and starts the
 * collection for the next frame.
 */
#include "platform/damage.h"

#include <algorithm>

#include "platform/screens.h"

namespace platform {

// Edges that only touch share no pixel: columns 0 to 9 and a rectangle starting at 10 give 10 <
// 10, which is false.
bool overlap(const Rect& a, const Rect& b) {
    if (a.empty() || b.empty()) return false;
    return std::max(a.x, b.x) < std::min(a.x + a.w, b.x + b.w) && std::max(a.y, b.y) < std::min(a.y + a.h, b.y + b.h);
}

// Empty rectangles are left out first, since their corner would otherwise stretch the result.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b.empty() ? Rect{} : b;
    if (b.empty()) return a;
    int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

Rect intersect(const Rect& a, const Rect& b) {
    if (!overlap(a, b)) return {};
    int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    return {x, y, std::min(a.x + a.w, b.x + b.w) - x, std::min(a.y + a.h, b.y + b.h) - y};
}

bool fillsDisplay(const Form& f) { return f.left == 0 && f.top == 0 && f.width >= 12000; }

Rect areaOf(const Form& f) { return {px(f.left), px(f.top), px(f.width), px(f.height)}; }

// With the order A small, B filling, C behind, the scan stops at B with back at 2, and the walk
// down gives B, A.
Scene visibleScene() {
    const auto& order = shownScreens().order();  // front to back
    std::size_t back = order.size();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i]->visible() && fillsDisplay(*order[i])) {
            back = i + 1;
            break;
        }
    Scene scene;
    scene.onBlack = back == order.size();
    for (std::size_t i = back; i-- > 0;)
        if (order[i]->visible()) scene.screens.push_back(order[i]);
    return scene;
}

// The lists are compared both ways, so a screen that moved counts twice and damages both its old
// and its new place. The stored pointers are compared, never followed.
void DamageTracker::screensShown(const std::vector<Form*>& shown) {
    std::vector<Shown> now;
    for (const Form* f : shown) now.push_back({f, areaOf(*f), fillsDisplay(*f)});
    auto missing = [](const std::vector<Shown>& in, const Shown& s) {
        return std::none_of(in.begin(), in.end(),
                            [&s](const Shown& t) { return t.form == s.form && t.area == s.area && t.fills == s.fills; });
    };
    for (const auto* side : {&now, &lastShown_})
        for (const Shown& s : *side)
            if (missing(side == &now ? lastShown_ : now, s)) {
                if (s.fills) whole_ = true;
                add(intersect(s.area, canvas_));
            }
    lastShown_ = std::move(now);
}

// A control 10 wide moving from x 0 to 4 damages one rectangle 14 wide. An empty last place adds
// nothing to it.
void DamageTracker::controlNow(Drawn& last, const Rect& place, std::string look) {
    if (place == last.place && look == last.look) return;
    add(intersect(unite(last.place, place), canvas_));
    last.place = place;
    last.look = std::move(look);
}

DamageTracker::Damage DamageTracker::take() {
    Damage damage{whole_ ? std::vector<Rect>{canvas_} : std::move(parts_), whole_};
    parts_.clear();
    whole_ = false;
    return damage;
}

void DamageTracker::add(const Rect& part) {
    if (part.empty()) return;
    Rect r = part;
    for (std::size_t i = 0; i < parts_.size();)
        if (overlap(parts_[i], r)) {
            r = unite(parts_[i], r);
            parts_.erase(parts_.begin() + std::ptrdiff_t(i));
            // The grown rectangle may now reach parts already passed, so the scan starts over.
            // Each restart has removed a part, so it ends.
            i = 0;
        } else {
            ++i;
        }
    parts_.push_back(r);
}

}  // namespace platform
