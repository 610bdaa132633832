#pragma once
// The eight ways a mallet moves, as the key table, the match, the pads and the computer all
// speak of them, and the words the game's scripts write them with.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace platform {

enum class Direction : unsigned char { Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight, None };

// A direction's step on each axis: -1, 0 or 1, down and right positive.
struct Step {
    int dx, dy;
};

constexpr Step stepOf(Direction d) {
    constexpr std::array<Step, 9> kSteps{
        {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}}};
    return kSteps[std::size_t(d)];
}

// The direction of a step (each axis clamped to one); None for no step.
constexpr Direction directionOf(int dx, int dy) {
    constexpr Direction kByStep[3][3] = {{Direction::UpLeft, Direction::Up, Direction::UpRight},
                                         {Direction::Left, Direction::None, Direction::Right},
                                         {Direction::DownLeft, Direction::Down, Direction::DownRight}};
    return kByStep[std::clamp(dy, -1, 1) + 1][std::clamp(dx, -1, 1) + 1];
}

// "UP", "DOWN", "LEFT", "RIGHT", "UL", "UR", "DL", "DR"; "" for none.
constexpr std::string_view wordOf(Direction d) {
    constexpr std::array<std::string_view, 9> kWords{"UP", "DOWN", "LEFT", "RIGHT", "UL", "UR", "DL", "DR", ""};
    return kWords[std::size_t(d)];
}

constexpr std::optional<Direction> directionNamed(std::string_view word) {
    for (int d = 0; d <= int(Direction::None); ++d)
        if (wordOf(Direction(d)) == word) return Direction(d);
    return std::nullopt;
}

}  // namespace platform
