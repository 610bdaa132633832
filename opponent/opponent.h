#pragma once
// The computer opponent. It plays one player's side the way a person does: it looks at the
// match screen (the puck and both mallets where they are drawn, the puck's motion as it shows
// from pass to pass), decides which of that player's direction keys to hold, and presses and
// releases them through the keyboard's event path. It touches nothing else of the match.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace opponent {

enum class Strength { Easy, Normal, Hard };
std::optional<Strength> strengthNamed(const std::string& name);

// A small generator of its own, so that a seed gives the same match every time.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : s_(seed) {}
    std::uint64_t next();
    float between(float lo, float hi);  // uniform in [lo, hi)
private:
    std::uint64_t s_;
};

// The puck as the computer sees it: Left and Top in twips, and how far it moved in one pass.
struct PuckView {
    float left = 0, top = 0, dx = 0, dy = 0;
};

// Where the puck will be when its Left reaches a given line, following its path through the
// rink as far as the strength reads it.
struct Crossing {
    float top;
    int passes;
};

struct Reading {
    int passes;     // how far ahead it follows the puck
    bool walls;     // rebounds off the long walls and steps
    bool bumpers;   // the bumpers' speed-up
};
std::optional<Crossing> crossing(PuckView p, float lineLeft, const Reading& reading);

struct Contact;

// One player's side played by the computer.
class Computer {
public:
    // Plays with the keys of that player, as his hands would.
    Computer(int player, Strength strength, std::uint64_t seed, const platform::PlayerKeys& keys);
    Computer(const Computer&) = delete;
    int player() const { return player_; }

    // Looks at the screen and presses or releases keys; run once a pass, at the moment `now`.
    void takeTurn(std::int64_t now);
    // Lets go of the key it holds.
    void letGo();

private:
    struct Place {
        float left = 0, top = 0;
    };
    struct Sighting {
        std::int64_t at = -1;  // platform time
        Place puck, other;
    };
    struct Target {
        float left, top;
        bool strike = false;   // push forward through the puck
        bool waiting = false;  // nothing to meet: no need to be exact
    };

    void forget();
    void play(Place own, Place other, Place puck, std::int64_t now);
    bool perceive(std::int64_t now, PuckView& puck, Place& other) const;
    Target decide(const PuckView& puck, Place own, Place other);
    float strikeTop(float puckTop, float faceLeft, Place own, Place other, int passes) const;
    float shotValue(const Contact& c, float left, float top, Place other) const;
    int keyToward(const Target& t, Place own) const;
    void hold(int key, std::int64_t now, bool urgent);

    int player_;
    Strength strength_;
    Dice dice_;
    platform::PlayerKeys keys_;

    std::array<Sighting, 32> seen_{};  // the last second, newest at seen_[newest_]
    int newest_ = -1;
    int held_ = 0;                     // key code held, 0 for none
    std::array<std::int64_t, 10> changes_;  // when its last ten key changes were
    int nextChange_ = 0;
    std::int64_t pauseSince_ = -1;     // when the goal pause was first seen
    std::int64_t pauseWait_ = 0;       // how long it lets the other player breathe
    Place last_;                       // own mallet at the previous turn
    std::int64_t stillSince_ = -1;     // holding a key that does not move the mallet
    int blocked_ = 0;                  // a key that ran into a limit, avoided for a while
    std::int64_t blockedUntil_ = 0;
    bool striking_ = false;            // pushing through the puck
    float slip_ = 0;                   // how it misjudges the puck on this approach
    float lastPuckDx_ = 0;
};

// Who the computer plays: neither player, one, or both. Its turns come from the
// machine's pass hook, which this installs while it plays anybody.
class Seats {
public:
    // The keys of player 1 and of player 2.
    explicit Seats(const std::array<platform::PlayerKeys, 2>& keys) : keys_(keys) {}
    ~Seats();
    void hand(int player, Strength strength, std::uint64_t seed);
    void giveBack(int player);  // releasing any key it holds
    // Each computer player's turn at the moment `now` (platform time units).
    void takeTurns(std::int64_t now);

private:
    void hook();
    std::array<platform::PlayerKeys, 2> keys_;
    std::optional<Computer> seat_[2];
};

}  // namespace opponent
