// The mallets: the puck's hits on their flat parts (faces) and rounded chords (edges), the
// players' keys, and each mallet's step and confinement to its zone.
#include <cmath>
#include <cstdint>

#include "match/match_screen.h"
#include "match/tests.h"
#include "platform/platform.h"
#include "platform/screens.h"

namespace match {

namespace {

constexpr Op GE = Op::GE, LE = Op::LE, GT = Op::GT, LT = Op::LT;
constexpr End X1 = End::X1, Y1 = End::Y1, X2 = End::X2, Y2 = End::Y2;

// ---- Face tests --------------------------------------------------------------------------

// A bound on the mallet: its Left or Top, plus an extra (a coordinate of the test's segment,
// or the box's Width or Height), plus an allowance.
enum class Base : unsigned char { Left, Top };
enum class Extra : unsigned char { None, SegX1, SegY1, SegX2, SegY2, Width, Height };
struct Bound {
    Base base;
    Extra extra;
    float allowance;
};

// The puck's quantity compared: b.Left, b.Left + b.Width, b.Top, b.Top + b.Height.
enum class Puck : unsigned char { L, R, T, B };
struct FaceCmp {
    Puck puck;
    Op op;
    Bound bound;
};

// A face is hit when all four comparisons hold; the first two bound the puck horizontally, the
// last two vertically. The hit replaces both velocity components, whatever they were.
struct FaceTest {
    bool rightMallet;
    const char* segment;  // the outline segment whose coordinates the bounds use, if any
    FaceCmp cmp[4];
    double xFactor, yFactor;  // new velocity in units of the match speed
    const char* cue;
};

constexpr Base Lf = Base::Left, Tp = Base::Top;
constexpr Puck PL = Puck::L, PR = Puck::R, PT = Puck::T, PB = Puck::B;

// All rows are tried in this order, so where two hold in one sub-step the later row's velocity
// stands. For the left back row with the mallet at Left 1740, Top 4245 and Height 990, the puck's
// right edge has to lie from 1440 to 1740, its bottom at 4245 or lower down and its top at 5235 or
// higher up; x then becomes -speed and y 0.
constexpr FaceTest kFaces[8] = {
    // left mallet apex ml1
    {false, "ml1",
     {{PL, GE, {Lf, Extra::SegX1, -150}}, {PL, LE, {Lf, Extra::SegX1, 360}},
      {PB, GE, {Tp, Extra::SegY1, 0}}, {PT, LE, {Tp, Extra::SegY2, 0}}},
     1.5, 0, "s.wav"},
    // left mallet back
    {false, nullptr,
     {{PR, GE, {Lf, Extra::None, -300}}, {PR, LE, {Lf, Extra::None, 0}},
      {PB, GE, {Tp, Extra::None, 0}}, {PT, LE, {Tp, Extra::Height, 0}}},
     -1, 0, "t.wav"},
    // right mallet apex mr1
    {true, "mr1",
     {{PR, GE, {Lf, Extra::SegX1, -360}}, {PR, LE, {Lf, Extra::SegX1, 150}},
      {PB, GE, {Tp, Extra::SegY1, 0}}, {PT, LE, {Tp, Extra::SegY2, 0}}},
     -1.5, 0, "s.wav"},
    // right mallet back
    {true, nullptr,
     {{PL, GE, {Lf, Extra::Width, 0}}, {PL, LE, {Lf, Extra::Width, 300}},
      {PB, GE, {Tp, Extra::None, 0}}, {PT, LE, {Tp, Extra::Height, 0}}},
     1, 0, "t.wav"},
    // left mallet top end ml2
    {false, "ml2",
     {{PR, GE, {Lf, Extra::None, 0}}, {PL, LE, {Lf, Extra::SegX2, 0}},
      {PB, GE, {Tp, Extra::None, -150}}, {PB, LE, {Tp, Extra::None, 150}}},
     0, -1, "t.wav"},
    // right mallet top end mr2
    {true, "mr2",
     {{PR, GE, {Lf, Extra::SegX2, 0}}, {PL, LE, {Lf, Extra::Width, 0}},
      {PB, GE, {Tp, Extra::None, -150}}, {PB, LE, {Tp, Extra::None, 150}}},
     0, -1, "t.wav"},
    // left mallet bottom end ml3
    {false, "ml3",
     {{PR, GE, {Lf, Extra::None, 0}}, {PL, LE, {Lf, Extra::SegX2, 0}},
      {PT, GE, {Tp, Extra::Height, -150}}, {PT, LE, {Tp, Extra::Height, 150}}},
     0, 1, "t.wav"},
    // right mallet bottom end mr3
    {true, "mr3",
     {{PR, GE, {Lf, Extra::SegX2, 0}}, {PL, LE, {Lf, Extra::Width, 0}},
      {PT, GE, {Tp, Extra::Height, -150}}, {PT, LE, {Tp, Extra::Height, 150}}},
     0, 1, "t.wav"},
};

// `seg` may be null only for rows whose extras are None, Width or Height, as in the two back rows;
// the other extras dereference it.
float boundValue(const Bound& bd, const Control& mallet, const Control* seg) {
    float v = bd.base == Base::Left ? mallet.Left : mallet.Top;
    switch (bd.extra) {
    case Extra::None: break;
    case Extra::SegX1: v = v + float(seg->X1); break;
    case Extra::SegY1: v = v + float(seg->Y1); break;
    case Extra::SegX2: v = v + float(seg->X2); break;
    case Extra::SegY2: v = v + float(seg->Y2); break;
    case Extra::Width: v = v + float(mallet.Width); break;
    case Extra::Height: v = v + float(mallet.Height); break;
    }
    return bd.allowance != 0 ? v + bd.allowance : v;
}

// ---- Edge tests --------------------------------------------------------------------------

// The vertical response: speed times `mul` over `div`, signed.
struct Response {
    double sign, mul, div;
};

// Pairs a puck corner with a mallet chord. The chord gives a sloping band over its X range: sigma
// turns the slope's sign, lo is the reach above the centre line, hiEnd the reach below it for the
// corner segment's two ends, and hiMid that for its midpoint.
struct Pairing {
    const char* corner;  // the puck's corner segment
    int midpoint;        // which midpoint pair: 0 bdl, 1 bul, 2 bur, 3 bdr
    const char* chord;
    bool rightMallet;
    float sigma, lo, hiEnd, hiMid;
    double xSign;
    Response y[3];  // for rndy 0 or 3, 1 or 4, and 2, 5 or 6
};

// Each helper gives a share of the match speed and its direction, negative being up. At speed 80,
// Q(-1) gives -80 * 1 / 4 = -20 and Half(1) gives 40.
constexpr Response Q(double s) { return {s, 1, 4}; }
constexpr Response Third(double s) { return {s, 1, 3}; }
constexpr Response Half(double s) { return {s, 1, 2}; }
constexpr Response Times(double s, double k) { return {s, k, 1}; }
constexpr double k075 = 3.0 / 4, k11 = 11.0 / 10;

// Left mallet rows send the puck right and right mallet rows send it left; the bdl and bdr rows
// send it up, the bul and bur rows down. The order matters: the first row that hits clears KH,
// which shuts out the rest until the next pass.
constexpr Pairing kPairings[8] = {
    {"bdl", 0, "ml4", false, +1, 250, 200, 200, +1, {Q(-1), Third(-1), Half(-1)}},
    {"bdl", 0, "ml5", false, +1, 250, 200, 200, +1, {Times(-1, k075), Times(-1, 1), Times(-1, k11)}},
    {"bul", 1, "ml6", false, -1, 250, 200, 200, +1, {Times(1, k075), Times(1, 1), Times(1, k11)}},
    {"bul", 1, "ml7", false, -1, 250, 200, 200, +1, {Q(1), Third(1), Half(1)}},
    {"bur", 2, "mr6", true, +1, 200, 250, 200, -1, {Times(1, k075), Times(1, 1), Times(1, k11)}},
    {"bur", 2, "mr7", true, +1, 200, 250, 250, -1, {Q(1), Third(1), Half(1)}},
    {"bdr", 3, "mr4", true, -1, 360, 250, 250, -1, {Q(-1), Third(-1), Half(-1)}},
    {"bdr", 3, "mr5", true, -1, 360, 250, 250, -1, {Times(-1, k075), Times(-1, 1), Times(-1, k11)}},
};

// ---- Keyboard ----------------------------------------------------------------------------

using platform::Direction;

struct KeyRow {
    int code;
    bool rightPlayer;
    Direction direction;
};

namespace vk = platform::vk;
constexpr Direction U = Direction::Up, D = Direction::Down, R = Direction::Right, L = Direction::Left,
                    DL = Direction::DownLeft, UL = Direction::UpLeft, UR = Direction::UpRight,
                    DR = Direction::DownRight;
// Each code stands once, so the searches can stop at the first match. Each player has one key for
// each of the eight directions, which playerKeys needs to fill its table.
constexpr KeyRow kKeys[] = {
    {'W', false, U},     {'S', false, D},      {'D', false, R},        {'A', false, L},
    {'Z', false, DL},    {'Q', false, UL},     {'E', false, UR},       {'C', false, DR},
    {vk::Up, true, U},   {vk::Down, true, D},  {vk::Right, true, R},   {vk::Left, true, L},
    {vk::End, true, DL}, {vk::Home, true, UL}, {vk::PageUp, true, UR}, {vk::PageDown, true, DR},
};

// ---- Movement and confinement ------------------------------------------------------------

enum Permission : unsigned char { Up = 1, Down = 2, Left = 4, Right = 8 };

// What a step needs to be allowed: leave to move up for a step up, and so on.
constexpr unsigned char permissionsOf(int dx, int dy) {
    // Each bit stands for one way to move, so a diagonal needs two: dx < 0 with dy > 0 gives Down
    // | Left = 2 + 4 = 6, and the opposite step gives Up | Right = 1 + 8 = 9.
    return (dy < 0 ? Up : 0) | (dy > 0 ? Down : 0) | (dx < 0 ? Left : 0) | (dx > 0 ? Right : 0);
}

// The mallet's quantity: Left, Top, bottom edge B = Top + Height, right edge Left + Width.
enum class Side : unsigned char { Left, Top, B, Right };
struct LimitCmp {
    Side side;
    Op op;
    End end;
    float allowance;  // side op end + allowance
};

// When the first `count` comparisons all hold, the permission `flag` is set to `restore`: false
// forbids the move, true allows it again. Otherwise the row leaves the permission alone.
struct Limit {
    const char* segment;
    bool restore;
    Permission flag;
    int count;
    LimitCmp cmp[3];
};

constexpr Side SL = Side::Left, ST = Side::Top, SB = Side::B, SR = Side::Right;

// Rows are applied from top to bottom, so a later row overrides an earlier one for the same
// permission. With Line1 at X1 = 500, the first row forbids moving left once the mallet's Left is
// 520 or less. The number of rows has to equal the size of leftLimit.
constexpr Limit kLeftLimits[20] = {
    {"Line1", false, Left, 1, {{SL, LE, X1, 20}}},
    {"Line2", false, Down, 1, {{SB, GE, Y1, -90}}},
    {"Line3", false, Up, 1, {{ST, LE, Y1, 100}}},
    {"Line4", false, Right, 1, {{SR, GE, X1, -100}}},
    {"Line5", false, Left, 3, {{SL, LE, X1, 0}, {ST, GE, Y1, 0}, {ST, LE, Y2, 0}}},
    {"Line5", true, Left, 3, {{SL, GT, X1, -100}, {SL, LT, X1, 50}, {ST, GT, Y2, 0}}},
    {"Line6", false, Left, 3, {{SL, LE, X1, 100}, {ST, GE, Y1, 0}, {ST, LE, Y2, 0}}},
    {"Line6", true, Left, 3, {{SL, GT, X1, -200}, {SL, LT, X1, 200}, {ST, GT, Y2, 0}}},
    {"Line7", false, Left, 3, {{SL, LE, X1, 100}, {SB, GE, Y1, 0}, {SB, LE, Y2, 0}}},
    {"Line7", true, Left, 3, {{SL, GT, X1, -200}, {SL, LT, X1, 0}, {SB, LT, Y2, 0}}},
    {"Line8", false, Left, 3, {{SL, LE, X1, 100}, {SB, GE, Y1, 0}, {SB, LE, Y2, 0}}},
    {"Line8", true, Left, 3, {{SL, GT, X1, -100}, {SL, LT, X1, 100}, {SB, LT, Y2, 0}}},
    {"Line10", false, Up, 3, {{SL, GE, X1, 0}, {SL, LE, X2, 0}, {ST, LE, Y1, 100}}},
    {"Line10", true, Up, 2, {{SL, GT, X2, 0}, {ST, GT, Y2, -40}}},
    {"Line9", false, Up, 3, {{SL, GE, X1, 0}, {SL, LE, X2, 0}, {ST, LE, Y1, 0}}},
    {"Line9", true, Up, 3, {{SL, GT, X2, 0}, {ST, GT, Y2, -40}, {ST, LT, Y2, 0}}},
    {"Line12", false, Down, 3, {{SL, GE, X1, 0}, {SL, LE, X2, 0}, {SB, GE, Y1, -40}}},
    {"Line12", true, Down, 3, {{SL, GT, X2, 0}, {SB, GT, Y2, -40}, {SB, LT, Y2, 40}}},
    {"Line11", false, Down, 3, {{SL, GE, X1, 0}, {SL, LE, X2, 0}, {SB, GE, Y1, -40}}},
    {"Line11", true, Down, 3, {{SL, GT, X2, 0}, {SB, GT, Y2, -40}, {SB, LT, Y2, 40}}},
};

// Lin1 to Lin4, Lin8, Lin11 and Lin12 have no restoring row of their own; what they forbid comes
// back through a step the other way, another row for the same permission, or resetPlay.
constexpr Limit kRightLimits[17] = {
    {"Lin1", false, Left, 1, {{SL, LE, X1, 300}}},
    {"Lin2", false, Right, 1, {{SR, GE, X1, -300}}},
    {"Lin3", false, Down, 1, {{SB, GE, Y1, -50}}},
    {"Lin4", false, Up, 1, {{ST, LT, Y1, 80}}},
    {"Lin5", false, Up, 3, {{ST, LE, Y1, 0}, {SL, GE, X1, 0}, {SL, LE, X2, 0}}},
    {"Lin5", true, Up, 3, {{SL, LT, X1, 0}, {ST, GT, Y1, -300}, {ST, LT, Y1, 300}}},
    {"Lin6", false, Up, 3, {{ST, LE, Y1, 0}, {SL, GE, X1, 0}, {SL, LE, X2, 0}}},
    {"Lin6", true, Up, 3, {{SL, LT, X1, 0}, {ST, GT, Y1, -300}, {ST, LT, Y1, 300}}},
    {"Lin7", false, Down, 3, {{SB, GE, Y1, 0}, {SL, GE, X2, 0}, {SL, LE, X1, 0}}},
    {"Lin7", true, Down, 3, {{SL, LT, X2, 0}, {ST, LT, Y1, 0}, {SB, GT, Y1, 0}}},
    {"Lin8", false, Down, 3, {{SB, GE, Y1, 0}, {SL, GE, X2, 0}, {SL, LE, X1, 0}}},
    {"Lin9", false, Right, 3, {{SL, GE, X1, -600}, {SB, GE, Y1, -300}, {SB, LE, Y2, 300}}},
    {"Lin9", true, Right, 3, {{SL, GE, X1, -600}, {SL, LE, X1, 0}, {SB, LT, Y1, 0}}},
    {"Lin10", false, Right, 3, {{SL, GE, X1, -600}, {SB, GE, Y1, -300}, {SB, LE, Y2, 300}}},
    {"Lin10", true, Right, 3, {{SL, GE, X1, -600}, {SL, LE, X1, -300}, {SB, LT, Y1, 0}}},
    {"Lin11", false, Right, 3, {{SL, GE, X1, -600}, {ST, GE, Y1, -300}, {ST, LE, Y2, 300}}},
    {"Lin12", false, Right, 3, {{SL, GE, X1, -300}, {ST, GE, Y1, -300}, {ST, LE, Y2, 300}}},
};

}  // namespace

// Looks up the segments once per load, so the sub-steps need no search by name. Entry i belongs to
// row i of its table, and a face row that names no segment gets null. The pointers refer to
// controls that design() adds, so those have to exist by now.
void MatchScreen::resolveMallets() {
    for (int i = 0; i < 8; ++i) {
        faceSegment[std::size_t(i)] = kFaces[i].segment ? find(kFaces[i].segment) : nullptr;
        edgeCorner[std::size_t(i)] = find(kPairings[i].corner);
        edgeChord[std::size_t(i)] = find(kPairings[i].chord);
    }
    for (std::size_t i = 0; i < leftLimit.size(); ++i) leftLimit[i] = find(kLeftLimits[i].segment);
    for (std::size_t i = 0; i < rightLimit.size(); ++i) rightLimit[i] = find(kRightLimits[i].segment);
}

// Works without the KH gate of edgeTests, so a hit repeats, with its sound, in every sub-step in
// which its comparisons still hold.
void MatchScreen::faceTests() {
    for (std::size_t i = 0; i < 8; ++i) {
        const FaceTest& t = kFaces[i];
        const Control& mallet = t.rightMallet ? *r : *l;
        float left = b->Left, top = b->Top;
        bool all = true;
        for (int k = 0; k < 4 && all; ++k) {
            const FaceCmp& c = t.cmp[k];
            float p = c.puck == Puck::L   ? left
                      : c.puck == Puck::R ? left + float(b->Width)
                      : c.puck == Puck::T ? top
                                          : top + float(b->Height);
            all = holds(p, c.op, boundValue(c.bound, mallet, faceSegment[i]));
        }
        if (!all) continue;
        x = t.xFactor == 0 ? 0.0 : t.xFactor * speed;
        y = t.yFactor == 0 ? 0.0 : t.yFactor * speed;
        platform::playCue(t.cue);
    }
}

// Bounces the puck off the rounded chords. Each pairing tests both ends and the midpoint of a puck
// corner segment against the chord's band; a hit takes x from the row's sign and y from the
// clock's second. The midpoints are stored on the screen even without a hit.
void MatchScreen::edgeTests() {
    Value* midX[4] = {&dlx, &ulx, &urx, &drx};
    Value* midY[4] = {&dly, &uly, &ury, &dry};
    for (std::size_t i = 0; i < 8; ++i) {
        const Pairing& pr = kPairings[i];
        const Control& P = *edgeCorner[i];
        const Control& M = *edgeChord[i];
        const Control& B = pr.rightMallet ? *r : *l;
        float bl = b->Left, bt = b->Top;

        float mx = (float(P.X1) + bl + bl + float(P.X2)) / 2.0f;
        float my = (float(P.Y1) + bt + bt + float(P.Y2)) / 2.0f;
        *midX[pr.midpoint] = Value::single(mx);
        *midY[pr.midpoint] = Value::single(my);

        float xa = B.Left + float(M.X1), xb = B.Left + float(M.X2);
        float g = (float(P.Y1) + float(P.Y2)) / (float(M.X1) + float(M.X2));
        float base = B.Top + float(M.Y1);
        // Smaller y is higher up, so lo reaches above h and hi below it: h = 5000 with lo 250 and
        // hi 200 accepts qy from 4750 to 5200, ends included.
        auto inBand = [&](float qx, float qy, float hi) {
            if (!(xa <= qx && qx <= xb)) return false;
            float h = base + pr.sigma * g * ((qx - float(B.Left)) + float(M.X1));
            return h - pr.lo <= qy && qy <= h + hi;
        };
        // A pass starts with KH true and a hit clears it, so there is at most one chord bounce in
        // a pass, however many sub-steps the puck stays in a band.
        bool hit = KH && (inBand(bl + float(P.X1), bt + float(P.Y1), pr.hiEnd) ||
                          inBand(bl + float(P.X2), bt + float(P.Y2), pr.hiEnd) || inBand(mx, my, pr.hiMid));
        if (!hit) continue;

        x = pr.xSign * speed;
        platform::playCue("t.wav");
        // Seconds 0 to 5 stay as they are and later ones give their tens digit, so 37 gives 3. The
        // clock is read afresh each time, so a change from 5 to 6 between the readings gives 6,
        // which the switch accepts.
        if (platform::clockSecond() >= 6)
            rndy = Value::number(std::floor(platform::clockSecond() / 10.0));
        else
            rndy = Value::number(platform::clockSecond());
        KH = false;
        int column = -1;
        switch (int(rndy.toNumber())) {
        case 0: case 3: column = 0; break;
        case 1: case 4: column = 1; break;
        case 2: case 5: case 6: column = 2; break;
        default: break;  // the clock was set between the readings: y stays
        }
        if (column >= 0) {
            const Response& resp = pr.y[column];
            // At second 37 column 0 applies; for ml4 at speed 80 that is -1 * 80 * 1 / 4 = -20,
            // beside x = 80.
            y = resp.sign * speed * resp.mul / resp.div;
        }
    }
}

namespace {

// The permissions are references into the screen, so one stepMallet serves both mallets and its
// changes last although the struct is passed by value.
struct MalletRefs {
    Control& box;
    Direction direction;
    double distance;
    bool &up, &down, &left, &right;  // may move up, down, left, right
    const Limit* limits;
    Control* const* segments;
    std::size_t count;
};

bool& flag(MalletRefs& m, Permission p) {
    switch (p) {
    case Up: return m.up;
    case Down: return m.down;
    case Left: return m.left;
    case Right: break;
    }
    return m.right;
}

// Moves first and tests the limits afterwards, at the new place, so a limit stops the next step
// and not the one that reached it. With direction None the limits are still tested.
void stepMallet(MalletRefs m) {
    if (m.direction != Direction::None) {
        const auto [dx, dy] = platform::stepOf(m.direction);
        // A move gives back the opposite permissions.
        const unsigned char needs = permissionsOf(dx, dy), frees = permissionsOf(-dx, -dy);
        // A diagonal needs both its permissions; if one is missing the mallet stays put and does
        // not slide along the wall.
        bool allowed = true;
        for (Permission p : {Up, Down, Left, Right})
            if ((needs & p) && !flag(m, p)) allowed = false;
        if (allowed) {
            float left = float(m.box.Left + dx * m.distance);
            float top = float(m.box.Top + dy * m.distance);
            m.box.Left = left;
            m.box.Top = top;
            for (Permission p : {Up, Down, Left, Right})
                if (frees & p) flag(m, p) = true;
        }
    }
    for (std::size_t i = 0; i < m.count; ++i) {
        const Limit& lim = m.limits[i];
        const Control& seg = *m.segments[i];
        float left = m.box.Left, top = m.box.Top;
        bool all = true;
        for (int k = 0; k < lim.count && all; ++k) {
            const LimitCmp& c = lim.cmp[k];
            float side = c.side == Side::Left  ? left
                         : c.side == Side::Top ? top
                         : c.side == Side::B   ? top + float(m.box.Height)
                                               : left + float(m.box.Width);
            all = holds(side, c.op, endOf(seg, c.end) + c.allowance);
        }
        if (all) flag(m, lim.flag) = lim.restore;
    }
}

}  // namespace

// The permissions are passed in the order up, down, left, right, which makes tah and TAHR the
// leave to move up. A mallet whose run flag is false skips the limit tests as well as the step.
void MatchScreen::malletSteps() {
    if (run)
        stepMallet({*l, DIR, rl / 4, tah, teh, lel, ler, kLeftLimits, leftLimit.data(), leftLimit.size()});
    if (RUNR)
        stepMallet({*r, DIR2, rr / 4, TAHR, TEHR, LELR, LERR, kRightLimits, rightLimit.data(), rightLimit.size()});
}

platform::PlayerKeys MatchScreen::playerKeys(bool rightPlayer) {
    platform::PlayerKeys keys;
    for (const KeyRow& k : kKeys)
        if (k.rightPlayer == rightPlayer) keys.directions[std::size_t(k.direction)] = k.code;
    keys.go = vk::Space;
    return keys;
}

// Sets the mallet's state before calling sbmove, because that call returns at once when a loop is
// in progress but otherwise can stay in the loop until it ends. Apart from Escape, keys outside
// the table do nothing.
void MatchScreen::keyDown(int code) {
    if (code == vk::Escape) platform::endProgram();
    for (const KeyRow& k : kKeys) {
        if (k.code != code) continue;
        (k.rightPlayer ? RUNR : run) = true;
        (k.rightPlayer ? DIR2 : DIR) = k.direction;
        sbmove();
        return;
    }
}

// Letting go of any of a player's keys stops his mallet, even while another is held, until his
// next key press. The direction is kept.
void MatchScreen::keyUp(int code) {
    for (const KeyRow& k : kKeys)
        if (k.code == code) {
            (k.rightPlayer ? RUNR : run) = false;
            return;
        }
}

}  // namespace match
