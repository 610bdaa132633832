#include "opponent/opponent.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/platform.h"
#include "platform/screens.h"

namespace opponent {

using platform::Control;
using platform::Form;
using platform::Screens;

namespace {

// What a player learns of his side of the rink: his keys, where his mallet can go without
// running into the corner steps, where on the mallet the apex meets the puck (which then flies
// straight ahead), where he waits, and the mouth of the goal he shoots at. Twips, puck and
// mallets by their Left and Top.
struct Side {
    const char *mallet, *other;
    int keys[3][3];         // [down + 1][right + 1]; the middle one is no key
    float forward;          // +1: he shoots to the right
    float minLeft, maxLeft, minTop, maxTop;
    float apexLeft, apexTop;  // puck minus mallet with the puck in the middle of the apex
    float contactUp, contactDown;  // puck Top minus mallet Top for the upper and lower chords
    float homeLeft;         // where he waits, a step behind the start place
    float goalLeft;         // the puck's Left when it reaches the goal he shoots at
    float mouthTop, mouthBottom;
};

constexpr Side kSides[2] = {
    {"l", "r", {{81, 87, 69}, {65, 0, 68}, {90, 83, 67}}, +1, 1350, 3700, 950, 6900, 450, 412, 40, 830,
     1240, 11040, 2100, 6550},
    {"r", "l", {{36, 38, 33}, {37, 0, 39}, {35, 40, 34}}, -1, 8350, 10100, 950, 6700, -255, 457, 150, 800,
     9980, 930, 1900, 6400},
};

constexpr float kPuckSize = 165;
constexpr float kHalfReach = 255;  // half the apex's reach across
constexpr float kTopWall = 1005, kBottomWall = 7740;  // the puck's Top where the long walls turn it
constexpr float kBumperFrom = 5550, kBumperTo = 6400;
constexpr float kStep = 500;       // a mallet's travel in one pass
constexpr std::int64_t kMs = platform::kUnitsPerMs;

struct Strengths {
    int reactionMs;
    Reading reading;
    float aimError;   // twips of misjudged height
    float holdError;  // how sloppily it lines up a strike
};

constexpr Strengths kStrengths[3] = {
    {260, {12, false, false}, 420, 250},
    {170, {30, true, false}, 200, 160},
    {110, {60, true, true}, 60, 110},
};

const Strengths& traits(Strength s) { return kStrengths[int(s)]; }

Form* screen(const char* name) {
    for (Form* f : Screens::get().order())
        if (f->name() == name) return f;
    return nullptr;
}

float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

}  // namespace

std::optional<Strength> strengthNamed(const std::string& name) {
    if (name == "easy") return Strength::Easy;
    if (name == "normal") return Strength::Normal;
    if (name == "hard") return Strength::Hard;
    return std::nullopt;
}

std::uint64_t Dice::next() {
    // splitmix64
    std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float Dice::between(float lo, float hi) { return lo + (hi - lo) * float(next() >> 40) / float(1ull << 24); }

std::optional<Crossing> crossing(PuckView p, float lineLeft, const Reading& reading) {
    if (p.dx == 0) return std::nullopt;
    for (int n = 1; n <= reading.passes; ++n) {
        float next = p.left + p.dx;
        if ((p.left - lineLeft) * (next - lineLeft) <= 0) {
            float t = (lineLeft - p.left) / p.dx;
            return Crossing{std::clamp(p.top + p.dy * t, kTopWall, kBottomWall), n};
        }
        p.left = next;
        p.top += p.dy;
        if (!reading.walls) continue;
        bool top = p.top <= kTopWall, bottom = p.top >= kBottomWall;
        if (!top && !bottom) continue;
        p.top = top ? 2 * kTopWall - p.top : 2 * kBottomWall - p.top;
        p.dy = -p.dy;
        if (reading.bumpers && p.left >= kBumperFrom && p.left <= kBumperTo) {
            p.dx *= 4;
            p.dy *= 4;
        }
    }
    return std::nullopt;
}

Computer::Computer(int player, Strength strength, std::uint64_t seed)
    : player_(player), strength_(strength), dice_(seed * 2 + std::uint64_t(player)) {
    changes_.fill(-1000 * 1000 * kMs);
}

void Computer::letGo() {
    if (held_) Screens::get().keyUp(std::exchange(held_, 0));
}

void Computer::hold(int key, std::int64_t now) {
    // A hand changes its keys at most ten times in any second.
    std::int64_t& tenthLast = changes_[std::size_t(nextChange_)];
    if (key == held_ || now - tenthLast < 1000 * kMs) return;
    tenthLast = now;
    nextChange_ = (nextChange_ + 1) % int(changes_.size());
    int old = std::exchange(held_, key);
    auto& screens = Screens::get();
    if (old) screens.keyUp(old);
    // Last: a press may start the game loop, which runs on inside this call.
    if (key) screens.keyDown(key);
}

void Computer::takeTurn() {
    std::int64_t now = platform::backend().now();
    Form* match = screen("Form1");
    Form* pause = screen("Form2");
    Form* front = Screens::get().front();
    if (!match || !match->loaded() || front != match) {
        newest_ = -1;  // it looks afresh when play goes on
        hold(0, now);
        if (pause && front == pause) {
            // The goal pause: a breath, then Space.
            if (pauseSince_ < 0) {
                pauseSince_ = now;
                pauseWait_ = std::int64_t(dice_.between(1000, 1800)) * kMs;
            } else if (now - pauseSince_ >= pauseWait_) {
                pauseSince_ = -1;
                Screens::get().keyDown(platform::vk::Space);
                Screens::get().keyUp(platform::vk::Space);
            }
        } else {
            pauseSince_ = -1;
        }
        return;
    }
    pauseSince_ = -1;
    const Side& s = kSides[player_ - 1];
    const Control* own = match->find(s.mallet);
    const Control* other = match->find(s.other);
    const Control* puck = match->find("b");
    if (!own || !other || !puck) return;
    play(own->Left, own->Top, other->Top, puck->Left, puck->Top, now);
}

void Computer::play(float ownLeft, float ownTop, float otherTop, float puckLeft, float puckTop, std::int64_t now) {
    if (newest_ < 0 || seen_[std::size_t(newest_)].at != now) newest_ = (newest_ + 1) % int(seen_.size());
    seen_[std::size_t(newest_)] = {now, puckLeft, puckTop, otherTop};

    // A held key that no longer moves the mallet has run into a limit: let it go.
    if (held_ && ownLeft == lastLeft_ && ownTop == lastTop_) {
        if (stillSince_ < 0) stillSince_ = now;
        if (now - stillSince_ >= 300 * kMs) {
            blocked_ = held_;
            blockedUntil_ = now + 1000 * kMs;
        }
    } else {
        stillSince_ = -1;
    }
    lastLeft_ = ownLeft;
    lastTop_ = ownTop;

    PuckView view;
    float seenOther = 0;
    if (!perceive(now, view, seenOther)) return;  // nothing seen long enough ago: it keeps its keys
    if (sign(view.dx) != sign(lastPuckDx_)) aimError_ = dice_.between(-1, 1) * traits(strength_).aimError;
    lastPuckDx_ = view.dx;
    int key = keyToward(decide(view, ownLeft, ownTop, seenOther), ownLeft, ownTop);
    if (key && key == blocked_ && now < blockedUntil_) key = 0;
    if (stillSince_ >= 0 && key == held_ && key == blocked_) key = 0;
    hold(key, now);
}

bool Computer::perceive(std::int64_t now, PuckView& puck, float& otherTop) const {
    // The newest sighting at least the reaction time old, and the one before it.
    const std::int64_t seenBy = now - traits(strength_).reactionMs * kMs;
    const int n = int(seen_.size());
    for (int back = 0; back + 1 < n; ++back) {
        const Sighting& a = seen_[std::size_t((newest_ - back + n) % n)];
        if (a.at < 0) return false;
        if (a.at > seenBy) continue;
        const Sighting& b = seen_[std::size_t((newest_ - back - 1 + n) % n)];
        puck = {a.puckLeft, a.puckTop, 0, 0};
        otherTop = a.otherTop;
        if (b.at >= 0 && b.at < a.at) {
            float passes = float(a.at - b.at) / float(platform::kPassPeriod);
            puck.dx = (a.puckLeft - b.puckLeft) / passes;
            puck.dy = (a.puckTop - b.puckTop) / passes;
            // A jump (a serve, a goal) is no motion.
            if (std::fabs(puck.dx) > 2500 || std::fabs(puck.dy) > 2500) puck.dx = puck.dy = 0;
        }
        return true;
    }
    return false;
}

Computer::Target Computer::decide(const PuckView& puck, float ownLeft, float ownTop, float otherTop) {
    const Side& s = kSides[player_ - 1];
    const Strengths& t = traits(strength_);
    const float f = s.forward;
    const float face = ownLeft + s.apexLeft;  // the puck's Left where the apex meets it
    const float ahead = (puck.left - face) * f;  // how far the puck lies in front of the apex
    const float speedOut = puck.dx * f;          // > 0: going away towards the other goal

    // Behind the mallet: get out of its way (its back would send the puck into the own goal),
    // then round it.
    if (ahead < -(kHalfReach + 150)) {
        bool overlapping = puck.top + kPuckSize > ownTop - 250 && puck.top < ownTop + 1065 + 250;
        if (overlapping) {
            bool goDown = puck.top + kPuckSize / 2 < ownTop + 530 ? true : false;
            if (goDown && ownTop + 1065 + 600 > s.maxTop + 1065) goDown = false;
            if (!goDown && ownTop - 600 < s.minTop) goDown = true;
            return {ownLeft, goDown ? puck.top + kPuckSize + 400 : puck.top - 1065 - 400};
        }
        return {puck.left - s.apexLeft - f * (kHalfReach + 350), puck.top - s.apexTop};
    }

    // Coming at the own goal: meet it with the apex where its path crosses the apex's line.
    if (speedOut < -20) {
        if (auto c = crossing(puck, face, t.reading)) {
            float left = c->passes > 10 ? s.homeLeft : ownLeft;
            return {left, c->top - s.apexTop + aimError_};
        }
        return {s.homeLeft, puck.top - s.apexTop + aimError_};
    }

    // Slow, or resting, within reach: line up behind it and strike.
    const bool reachable = puck.left >= s.minLeft + s.apexLeft - kHalfReach - 300 &&
                           puck.left <= s.maxLeft + s.apexLeft + kHalfReach + 300;
    if (reachable && speedOut < 300) {
        // Where the puck will be by the time the mallet gets there.
        PuckView later = puck;
        float passes = std::min(6.0f, std::fabs(ownTop - puck.top) / kStep + 2);
        later.left += puck.dx * passes;
        later.top = std::clamp(puck.top + puck.dy * passes, kTopWall, kBottomWall);
        float top = later.top - aimedStrike(later, otherTop) + aimError_ * 0.5f;
        float setup = later.left - s.apexLeft - f * (kHalfReach + 100);
        bool back = (setup - ownLeft) * f >= -60 || (setup < s.minLeft || setup > s.maxLeft);
        // Lined up near enough: strike, slanting the mallet to take the puck on the apex.
        if (back && std::fabs(ownTop - top) <= t.holdError + kStep) return {later.left - s.apexLeft + f * 400, top, true};
        return {setup, top};
    }

    // Otherwise wait at home, level with the puck.
    return {s.homeLeft, puck.top - s.apexTop};
}

float Computer::aimedStrike(const PuckView& puck, float otherTop) {
    // Three shots: the apex (straight ahead), the upper chords (up and ahead), the lower chords
    // (down and ahead). Each is followed to the other goal and judged by how it gets past the
    // other mallet and into the mouth.
    const Side& s = kSides[player_ - 1];
    if (strength_ == Strength::Easy) return s.apexTop;
    const float f = s.forward;
    struct Shot {
        float contact, dx, dy;
    } shots[3] = {{s.apexTop, 1.5f, 0}, {s.contactUp, 1, -0.9f}, {s.contactDown, 1, 0.9f}};
    float best = -1e9f, bestContact = s.apexTop;
    const Reading path{40, true, strength_ == Strength::Hard};
    for (const Shot& shot : shots) {
        PuckView p{puck.left, puck.top, f * shot.dx * 500, shot.dy * 500};
        auto atGoal = crossing(p, s.goalLeft, path);
        if (!atGoal) continue;
        float score = 0;
        if (atGoal->top < s.mouthTop || atGoal->top > s.mouthBottom) score -= 3000;
        // The other mallet stands near its goal: how far the shot passes from it there.
        float mid = otherTop + 530 - kPuckSize / 2;
        float miss = std::fabs(atGoal->top - mid) - 530;
        score += std::min(miss, 600.0f);
        if (shot.dy == 0) score += 150;  // the surest of the three
        if (score > best) best = score, bestContact = shot.contact;
    }
    return bestContact;
}

int Computer::keyToward(const Target& target, float ownLeft, float ownTop) const {
    const Side& s = kSides[player_ - 1];
    float left = std::clamp(target.left, s.minLeft, s.maxLeft);
    float top = std::clamp(target.top, s.minTop, s.maxTop);
    // A pass moves the mallet a whole step: it goes on while that brings it nearer.
    auto axis = [](float d, float near) { return std::fabs(d) > near ? int(sign(d)) : 0; };
    const Strengths& t = traits(strength_);
    int x = target.strike ? int(s.forward) : axis(left - ownLeft, kStep / 2);
    int y = axis(top - ownTop, target.strike ? t.holdError : kStep / 2);
    return s.keys[y + 1][x + 1];
}

Seats::~Seats() {
    if (seat_[0] || seat_[1]) platform::setPassHook({});
}

void Seats::hand(int player, Strength strength, std::uint64_t seed) {
    giveBack(player);
    seat_[player - 1].emplace(player, strength, seed);
    hook();
}

void Seats::giveBack(int player) {
    if (seat_[player - 1]) seat_[player - 1]->letGo();
    seat_[player - 1].reset();
    hook();
}

void Seats::takeTurns() {
    for (auto& seat : seat_)
        if (seat) seat->takeTurn();
}

void Seats::hook() {
    if (seat_[0] || seat_[1])
        platform::setPassHook([this] { takeTurns(); });
    else
        platform::setPassHook({});
}

}  // namespace opponent
