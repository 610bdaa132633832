#include "opponent/opponent.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/machine.h"
#include "rink/geometry.h"
#include "rink/names.h"

namespace opponent {

using platform::Control;
using platform::Form;

// Where on the mallet the puck is struck (puck Top minus mallet Top) and where it goes then:
// its sideways travel per unit forward (the steep and shallow chords' deflection depends on a
// clock a player cannot see, so each counts with its three values) and its pace.
struct Contact {
    float from, to;
    float slopes[3];
    float pace;  // forward speed relative to the match speed
};

namespace {

// What a player learns of his side of the rink: where his mallet can go without
// running into the corner steps, what each part of its face does to the puck, where he waits,
// and the goal he shoots at. Twips; puck and mallets by their Left and Top.
struct Side {
    const char *mallet, *other;
    float forward;   // +1: he shoots to the right
    float minLeft, maxLeft, minTop, maxTop;
    float faceLeft;  // puck Left minus mallet Left where the face meets a puck coming at it
    Contact contacts[5];
    float homeLeft;  // where he waits, a step behind the start place
    float goalLeft;  // the puck's Left when it reaches the goal he shoots at
    rink::Mouth mouth;  // of the goal he shoots at
};

constexpr float kSteep[3] = {0.75f, 1.0f, 1.1f}, kShallow[3] = {0.25f, 1.0f / 3, 0.5f};

constexpr Side kSides[2] = {
    {rink::names::kLeftMallet, rink::names::kRightMallet, +1, 1250, 3800, 845, 7045, 450,
     {{-200, -100, {-kShallow[0], -kShallow[1], -kShallow[2]}, 1},
      {-50, 250, {-kSteep[0], -kSteep[1], -kSteep[2]}, 1},
      {300, 500, {0, 0, 0}, 1.5f},
      {550, 950, {kSteep[0], kSteep[1], kSteep[2]}, 1},
      {1000, 1100, {kShallow[0], kShallow[1], kShallow[2]}, 1}},
     1140, rink::kRightGoalLine, rink::kRightMouth},
    {rink::names::kRightMallet, rink::names::kLeftMallet, -1, 8300, 10100, 845, 6845, -255,
     {{-250, -200, {-kShallow[0], -kShallow[1], -kShallow[2]}, 1},
      {-150, 300, {-kSteep[0], -kSteep[1], -kSteep[2]}, 1},
      {350, 600, {0, 0, 0}, 1.5f},
      {650, 850, {kSteep[0], kSteep[1], kSteep[2]}, 1},
      {900, 1150, {kShallow[0], kShallow[1], kShallow[2]}, 1}},
     10080, rink::kLeftGoalLine, rink::kLeftMouth},
};
constexpr int kApex = 2;

using rink::kPuckSize, rink::kTopWall;
// It reckons with the bottom wall's right half all along (the left half turns the puck a little
// lower, rink::bottomWall).
constexpr float kBottomWall = rink::kBottomWall;
// The bumpers in the top and the bottom wall.
constexpr const rink::Segment &kTopBumper = rink::wall("st"), &kBottomBumper = rink::wall("sb");
constexpr float kStep = rink::kMalletStep;
constexpr float kPace = rink::pace(2);  // it reckons shots at the middle level's pace
constexpr std::int64_t kMs = platform::kUnitsPerMs;

struct Strengths {
    int reactionMs;
    Reading reading;
    int aimSteps;     // how many steps further it goes for a better stroke; 0: it just meets the puck
    float misjudge;   // twips by which it may misjudge where the puck will be
};

constexpr Strengths kStrengths[3] = {
    {330, {12, false, false}, 0, 350},
    {250, {30, true, false}, 1, 250},
    {110, {60, true, true}, 12, 40},
};

const Strengths& traits(Strength s) { return kStrengths[int(s)]; }

Form* screen(const char* name) {
    for (Form* f : platform::screens().order())
        if (f->name() == name) return f;
    return nullptr;
}

float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

// The part of the face that surely meets the puck at this offset: its edges are left alone,
// for a moving puck meets them a little differently.
const Contact* contactAt(const Side& s, float offset) {
    for (const Contact& c : s.contacts)
        if (offset >= c.from + 50 && offset <= c.to - 50) return &c;
    return nullptr;
}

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
        const rink::Segment& bumper = top ? kTopBumper : kBottomBumper;
        if (reading.bumpers && p.left >= bumper.x1 && p.left <= bumper.x2) {
            p.dx *= 4;
            p.dy *= 4;
        }
    }
    return std::nullopt;
}

Computer::Computer(int player, Strength strength, std::uint64_t seed, const platform::PlayerKeys& keys)
    : player_(player), strength_(strength), dice_(seed * 2 + std::uint64_t(player)), keys_(keys) {
    changes_.fill(-1000 * 1000 * kMs);
}

void Computer::forget() {
    seen_.fill({});
    newest_ = -1;
}

void Computer::letGo() {
    if (held_) platform::screens().keyUp(std::exchange(held_, 0));
}

void Computer::hold(int key, std::int64_t now, bool urgent) {
    // A hand changes its keys at most ten times in any second; it keeps a few changes for
    // when the puck comes.
    int recent = 0;
    for (std::int64_t t : changes_) recent += now - t < 1000 * kMs;
    if (key == held_ || recent >= (urgent ? 10 : 6)) return;
    std::int64_t& tenthLast = changes_[std::size_t(nextChange_)];
    tenthLast = now;
    nextChange_ = (nextChange_ + 1) % int(changes_.size());
    int old = std::exchange(held_, key);
    auto& screens = platform::screens();
    if (old) screens.keyUp(old);
    // Last: a press may start the game loop, which runs on inside this call.
    if (key) screens.keyDown(key);
}

void Computer::takeTurn(std::int64_t now) {
    Form* match = screen(rink::names::kMatch);
    Form* pause = screen(rink::names::kGoalPause);
    Form* front = platform::screens().front();
    if (!match || !match->loaded() || front != match) {
        forget();  // it looks afresh when play goes on
        hold(0, now, true);
        if (pause && front == pause) {
            // The goal pause: a breath, then Space.
            if (pauseSince_ < 0) {
                pauseSince_ = now;
                pauseWait_ = std::int64_t(dice_.between(1000, 1800)) * kMs;
            } else if (now - pauseSince_ >= pauseWait_) {
                pauseSince_ = -1;
                platform::screens().keyDown(keys_.go);
                platform::screens().keyUp(keys_.go);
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
    const Control* puck = match->find(rink::names::kPuck);
    if (!own || !other || !puck) return;
    play({own->Left, own->Top}, {other->Left, other->Top}, {puck->Left, puck->Top}, now);
}

void Computer::play(Place own, Place other, Place puck, std::int64_t now) {
    if (newest_ < 0 || seen_[std::size_t(newest_)].at != now) newest_ = (newest_ + 1) % int(seen_.size());
    seen_[std::size_t(newest_)] = {now, puck, other};

    // A held key that no longer moves the mallet has run into a limit: let it go.
    if (held_ && own.left == last_.left && own.top == last_.top) {
        if (stillSince_ < 0) stillSince_ = now;
        if (now - stillSince_ >= 300 * kMs) {
            blocked_ = held_;
            blockedUntil_ = now + 1000 * kMs;
        }
    } else {
        stillSince_ = -1;
    }
    last_ = own;

    PuckView view;
    Place seenOther;
    if (!perceive(now, view, seenOther)) return;  // nothing seen long enough ago: it keeps its keys
    Target target = decide(view, own, seenOther);
    int key = keyToward(target, own);
    if (key && key == blocked_ && now < blockedUntil_) key = 0;
    hold(key, now, !target.waiting);
}

bool Computer::perceive(std::int64_t now, PuckView& puck, Place& other) const {
    // The newest sighting at least the reaction time old, and the one before it.
    const std::int64_t seenBy = now - traits(strength_).reactionMs * kMs;
    const int n = int(seen_.size());
    for (int back = 0; back + 1 < n; ++back) {
        const Sighting& a = seen_[std::size_t((newest_ - back + n) % n)];
        if (a.at < 0) return false;
        if (a.at > seenBy) continue;
        const Sighting& b = seen_[std::size_t((newest_ - back - 1 + n) % n)];
        puck = {a.puck.left, a.puck.top, 0, 0};
        other = a.other;
        if (b.at >= 0 && b.at < a.at) {
            float passes = float(a.at - b.at) / float(platform::kPassPeriod);
            puck.dx = (a.puck.left - b.puck.left) / passes;
            puck.dy = (a.puck.top - b.puck.top) / passes;
            // A jump (a serve, a goal) is no motion.
            if (std::fabs(puck.dx) > 2500 || std::fabs(puck.dy) > 2500) puck.dx = puck.dy = 0;
        }
        return true;
    }
    return false;
}

float Computer::shotValue(const Contact& c, float left, float top, Place other) const {
    // Followed to the other mallet's line: how far it passes from that mallet, against how far
    // the other player can move it in the time; then whether it meets the mouth of the goal.
    const Side& s = kSides[player_ - 1];
    const Side& o = kSides[2 - player_];
    const Reading path{40, true, strength_ == Strength::Hard};
    const float lineLeft = other.left + o.faceLeft;
    float value = 0;
    for (float slope : c.slopes) {
        PuckView p{left, top, s.forward * c.pace * kPace, slope * kPace};
        auto there = crossing(p, lineLeft, path);
        if (!there) continue;
        float apart = std::fabs(there->top + kPuckSize / 2 - (other.top + 500)) - 450;
        float reach = kStep * float(std::max(0, there->passes - 5));
        // Beyond its reach is a goal; within it, the farther it must go the likelier a miss.
        float v = std::min(apart - reach, 1500.0f) + 0.3f * apart;
        PuckView q{lineLeft, there->top, p.dx, slope * kPace};
        if (auto atGoal = crossing(q, s.goalLeft, path))
            if (atGoal->top <= s.mouth.above || atGoal->top >= s.mouth.below) v -= 600;
        value += v;
    }
    return value / 3;
}

float Computer::strikeTop(float puckTop, float faceLeft, Place own, Place other, int passes) const {
    // The mallet's Top for the stroke: of the places it can reach in time (a step a pass) that
    // meet the puck, the nearest, or, for a player who aims, the one a few steps further whose
    // part of the face sends the puck best.
    const Side& s = kSides[player_ - 1];
    const Strengths& t = traits(strength_);
    const int reach = std::clamp(passes, 0, 12);
    int nearest = -1;
    for (int d = 0; d <= reach && nearest < 0; ++d)
        for (int k : {-d, d})
            if (contactAt(s, puckTop - std::clamp(own.top + kStep * float(k), s.minTop, s.maxTop))) nearest = d;
    if (nearest < 0) return puckTop - (s.contacts[kApex].from + s.contacts[kApex].to) / 2;
    const int widest = std::min(reach, nearest + t.aimSteps);
    float best = -1e9f, bestTop = own.top;
    for (int k = -widest; k <= widest; ++k) {
        float top = std::clamp(own.top + kStep * float(k), s.minTop, s.maxTop);
        const Contact* c = contactAt(s, puckTop - top);
        if (!c) continue;
        float value = t.aimSteps ? shotValue(*c, faceLeft, puckTop, other) : (c == &s.contacts[kApex] ? 500.0f : 0.0f);
        value -= 40 * float(std::abs(k));
        if (value > best) best = value, bestTop = top;
    }
    return bestTop;
}

Computer::Target Computer::decide(const PuckView& puck, Place own, Place other) {
    const Side& s = kSides[player_ - 1];
    const Strengths& t = traits(strength_);
    const float f = s.forward;
    const float face = own.left + s.faceLeft;      // the puck's Left where the face meets it
    const float ahead = (puck.left - face) * f;    // how far the puck lies in front of the face
    const float speedOut = puck.dx * f;            // > 0: going away towards the other goal
    const float delay = float(t.reactionMs) / 1000 * platform::kPassesPerSecond;
    if (sign(puck.dx) != sign(lastPuckDx_)) slip_ = dice_.between(-1, 1) * t.misjudge;
    lastPuckDx_ = puck.dx;
    const float slip = slip_;

    if (speedOut >= 300) striking_ = false;

    // Bouncing up and down beside the mallet, on its ends: step forward out of the way (never
    // back: the back would send it into the own goal) and let a wall or corner step take it.
    const float across = (puck.left - own.left) * f;  // the puck's Left from the mallet's, forward
    if (across > -380 && across < 280 && std::fabs(puck.dy) > 2 * std::fabs(puck.dx)) {
        bool towards = (puck.top < own.top) == (puck.dy > 0);
        return {own.left + f * 1000, towards ? own.top + sign(puck.dy) * 1000 : own.top};
    }

    // Behind the mallet: get out of its way (its back would send the puck into the own goal).
    if (ahead < -420) {
        bool overlapping = puck.top + kPuckSize > own.top - 250 && puck.top < own.top + 1065 + 250;
        if (overlapping) {
            bool down = puck.top + kPuckSize / 2 < own.top + 530;
            if (down && own.top + 600 > s.maxTop) down = false;
            if (!down && own.top - 600 < s.minTop) down = true;
            return {own.left, down ? puck.top + kPuckSize + 400 : puck.top - 1065 - 400};
        }
        return {puck.left - s.faceLeft - f * 350, puck.top - 475};
    }

    // Coming at the own goal: meet it where its path crosses the face's line.
    if (speedOut < -20) {
        if (auto c = crossing(puck, face, t.reading)) {
            int passes = int(float(c->passes) - delay) - 1;
            float left = passes > 10 ? s.homeLeft : own.left;
            return {left, strikeTop(c->top + slip, face, own, other, passes)};
        }
        return {s.homeLeft, puck.top - 475};
    }

    // Slow, or resting, within reach: line up behind it and strike.
    const bool reachable = puck.left >= s.minLeft + s.faceLeft - 300 && puck.left <= s.maxLeft + s.faceLeft + 300;
    if (reachable && speedOut < 300) {
        PuckView later = puck;
        later.left += puck.dx * (delay + 2);
        later.top = std::clamp(puck.top + puck.dy * (delay + 2), kTopWall, kBottomWall);
        float setup = later.left - s.faceLeft - f * 350;
        bool back = ahead >= -200 || setup < s.minLeft || setup > s.maxLeft;
        float top = strikeTop(later.top + slip, later.left, own, other, 8);
        // Once the stroke has begun it goes through, until the puck flies or gets past the face.
        if (striking_ && ahead > -200) return {later.left, own.top, true};
        striking_ = back && std::fabs(own.top - top) < kStep / 2;
        if (striking_) return {later.left, top, true};
        return {setup, top};
    }

    // Otherwise wait at home, level with the puck.
    return {s.homeLeft, puck.top - 475, false, true};
}

int Computer::keyToward(const Target& target, Place own) const {
    const Side& s = kSides[player_ - 1];
    float left = std::clamp(target.left, s.minLeft, s.maxLeft);
    float top = std::clamp(target.top, s.minTop, s.maxTop);
    // A pass moves the mallet a whole step: it goes on while that brings it nearer; waiting,
    // it lets small differences be.
    const float near = target.waiting ? kStep : kStep / 2;
    auto axis = [near](float d) { return std::fabs(d) > near ? int(sign(d)) : 0; };
    int x = target.strike ? int(s.forward) : axis(left - own.left);
    int y = axis(top - own.top);
    return keys_.key(platform::directionOf(x, y));
}

Seats::~Seats() {
    // Its turns end with it, should the machine it played on still run.
    if (platform::Machine* m = platform::boundMachine(); m && (seat_[0] || seat_[1])) m->setPassHook({});
}

void Seats::hand(int player, Strength strength, std::uint64_t seed) {
    giveBack(player);
    seat_[player - 1].emplace(player, strength, seed, keys_[std::size_t(player - 1)]);
    hook();
}

void Seats::giveBack(int player) {
    if (seat_[player - 1]) seat_[player - 1]->letGo();
    seat_[player - 1].reset();
    hook();
}

void Seats::takeTurns(std::int64_t now) {
    for (auto& seat : seat_)
        if (seat) seat->takeTurn(now);
}

void Seats::hook() {
    if (seat_[0] || seat_[1])
        platform::machine().setPassHook([this] { takeTurns(platform::machine().now()); });
    else
        platform::machine().setPassHook({});
}

}  // namespace opponent
