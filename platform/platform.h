#pragma once
// The services under the game: the event loop and its give-way, time, sound cues, the clock
// second, the program folder, the help viewer and the end of the program. One backend runs
// them: the real window (sdl/) or the scripted virtual machine of the tests (headless/).
#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The pace of the game loop and the menu's disc loop.
constexpr int kPassesPerSecond = 30;
// Time is counted in units of 1/kPassesPerSecond ms, so that one pass period is exactly
// 1000 units and deadlines never drift.
constexpr std::int64_t kUnitsPerMs = kPassesPerSecond;
constexpr std::int64_t kPassPeriod = 1000;

// Thrown by endProgram(): unwinds every handler and loop without running close handlers.
struct ProgramEnd {};

// One player's keys, which his gamepad and the computer press for him: the eight directions
// (up, down, left, right, up-left, up-right, down-left, down-right) and the key that closes the
// goal pause; 0 is none.
struct PlayerKeys {
    std::array<int, 8> directions{};
    int go = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::int64_t now() = 0;
    // Handles every pending event, then waits for the next pass moment while handling
    // the events that arrive meanwhile.
    virtual void giveWay() = 0;
    // Waits for events and timers and handles them, until the program ends.
    virtual void runIdle() = 0;
    // Seconds part (0 to 59) of the local time of day, read afresh.
    virtual int clockSecond() = 0;
    // Asks for a sound cue by its file name ("t.wav"); asynchronous.
    virtual void playCue(const std::string& name) = 0;
    virtual std::string programFolder() = 0;
    // Opens a text file in an external viewer without waiting for it.
    virtual void startHelpViewer(const std::string& file) = 0;
    // What the gamepad of player 0 or 1 stands for; a backend without gamepads ignores it.
    virtual void setPadKeys(int /*player*/, const PlayerKeys& /*keys*/) {}
};

void setBackend(Backend* backend);
Backend& backend();

inline void giveWay() { backend().giveWay(); }
inline int clockSecond() { return backend().clockSecond(); }
inline void playCue(const std::string& name) { backend().playCue(name); }
[[noreturn]] void endProgram();

// A player outside the game (the computer opponent) takes its turn once a pass: the backends
// run the pass hook at the start of every give-way and, while the program waits idle, at every
// pass moment, so that it can also make the first move of a match. Empty: no hook.
void setPassHook(std::function<void()> hook);
bool hasPassHook();
void runPassHook();

}  // namespace platform
