#pragma once
// A recording: what crossed the seam between the program and its source of inputs, written
// as a scenario script (every line the driver would skip is a `#` comment). The lines go in
// blocks, each closed by a `# check` line holding the CRC-32 of the block's bytes, so that a
// damaged file is known before any of its lines runs and a killed game leaves whole blocks.
//
//     # blixo-blaxo recording 1
//     # version 1.0.0
//     # rules 1
//     # window full
//     # opponent hard                      (when the game's command line named one)
//     # check 1a2b3c4d
//     clock 17:40:02                       (the time of day)
//     computer 2 hard 123456               (a player handed to the computer, with its seed)
//     passes 3                             (the loop in progress runs on)
//     press A / release Space / type "Bob" / click Form4.Image1
//     wait 12                              (milliseconds)
//     # state 30 score=0-0 puck=5940,4200 hash=0123456789abcdef
//     # close                              (the window was closed)
//     # end program | # end inputs
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace session {

// What a recording says about the program that made it, in its first block.
struct Header {
    std::string version;   // the program's version
    int rules = 0;         // the game's rules: a recording replays only under the same ones
    std::string window;    // full, window, scale, window+scale; headless for the driver, page for the page
    std::string opponent;  // the computer's strength the game's command line named, or empty
    bool operator==(const Header&) const = default;
};

// The program's digest of its state: name=value pairs, neither holding a blank nor the name
// an '='. A replay compares them with the recording's, in order.
using Digest = std::function<std::vector<std::pair<std::string, std::string>>()>;

inline constexpr std::string_view kMagic = "# blixo-blaxo recording ";
inline constexpr int kFormat = 1;

// A digest every half second of play, so that a replay notices a divergence within a second;
// a check every 0.8 virtual seconds, which with the wait for a park without a digest and the
// writer's look every 0.1 s still writes the file at least once a second.
inline constexpr long long kPassesPerDigest = platform::kPassesPerSecond / 2;
inline constexpr std::int64_t kTimePerCheck = 800 * platform::kUnitsPerMs;
// A block grows no larger before its check, even when time stands still.
inline constexpr std::size_t kBlockWritten = 64 * 1024;

// What a reader accepts: longer lines and blocks are damage, not a recording.
inline constexpr std::size_t kLongestLine = 4096;
inline constexpr std::size_t kLargestBlock = 1024 * 1024;
inline constexpr std::uintmax_t kLargestFile = 64 * 1024 * 1024;
// A day at most in one `wait` or one `passes` line.
inline constexpr std::uint64_t kLongestWaitMs = 24 * 3600 * 1000;
inline constexpr std::uint64_t kMostPasses = 24 * 3600 * platform::kPassesPerSecond;

// `value` as `digits` lower-case hexadecimal digits, its lowest ones.
std::string hexWord(std::uint64_t value, int digits);

// A digest taken at a pass, as its line: "# state PASS NAME=VALUE ...".
std::string stateLine(long long pass, const std::vector<std::pair<std::string, std::string>>& digest);

// The CRC-32 (as zip and PNG have it) of `bytes`, continuing from `crc`.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

}  // namespace session
