#pragma once
// The services under the game: the event loop and its give-way, time, sound cues, the clock
// second, the program folder, the help viewer and the end of the program. The machine that
// runs the program provides them, whatever its inputs come from: the real window (sdl/), the
// page (web/), a script (headless/), a recording or a network game.
#include <array>
#include <cstdint>
#include <string>

#include "platform/direction.h"

namespace platform {

// The pace of the game loop and the menu's disc loop.
constexpr int kPassesPerSecond = 30;
// Time is counted in units of 1/kPassesPerSecond ms, so that one pass period is exactly
// 1000 units and deadlines never drift.
constexpr std::int64_t kUnitsPerMs = kPassesPerSecond;
constexpr std::int64_t kPassPeriod = 1000;

// Thrown by endProgram(): unwinds every handler and loop without running close handlers.
struct ProgramEnd {};

// One player's keys, which his gamepad and the computer press for him: one for each of the
// eight directions, and the key that closes the goal pause; 0 is none.
struct PlayerKeys {
    std::array<int, 8> directions{};  // by Direction
    int go = 0;
    int key(Direction d) const { return d == Direction::None ? 0 : directions[std::size_t(d)]; }
};

// The machine that runs the program on this thread (platform/machine.h). Every game has its
// own: its screens, its time and its devices belong to it, so that two games can run side by
// side in one process, each on a thread of its own.
class Machine;
class Screens;
Machine& machine();
// The machine bound to this thread, or none: for backends that also draw between runs.
Machine* boundMachine();
// The screens of this thread's machine.
Screens& screens();

// Handles every pending event, then waits for the next pass moment while handling the events
// that arrive meanwhile.
void giveWay();
// Seconds part (0 to 59) of the local time of day, read afresh.
int clockSecond();
// Asks for a sound cue by its file name ("t.wav"); asynchronous.
void playCue(const std::string& name);
[[noreturn]] void endProgram();

}  // namespace platform
