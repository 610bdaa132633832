/*
 * Builds a named list of valid messages, from empty texts and smallest numbers up to the longest
 * texts and largest values the format takes. A test encodes each one, decodes it and compares the
 * result, using the name to tell which failed. Every entry must therefore be one encode() accepts,
 * as it throws on the rest.
 */
#pragma once
// One of every kind of network message, at its limits and at its least: the unit test's
// round trips and the fuzzer's seeds.
#include <string>
#include <vector>

#include "session/wire.h"

namespace tests {

struct WireSample {
    std::string name;
    session::wire::Message message;
};

inline std::vector<WireSample> wireSamples() {
    using namespace session::wire;
    using platform::Input;
    using K = Input::Kind;
    const std::string longest(kLongestName, 'W');
    std::vector<Input> full;
    // Spaces the keys 16 apart so that inputs swapped or lost on the way show up. Keys must stay
    // within 255: sixteen inputs end at 240, but a seventeenth would need 256, which the encoder
    // refuses.
    for (std::size_t i = 0; i < kMostInputsPerTick; ++i) full.push_back({K::KeyDown, int(i * 16), {}});
    return {
        {"hello", Hello{"1.0.0", 1, "Bob"}},
        {"hello_without_name", Hello{"1.0.0", -7, ""}},
        {"hello_longest", Hello{std::string(kLongestVersion, 'v'), 2147483647, longest}},
        {"hello_accented_name", Hello{"1.0.0", 1, "Jos\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x92"}},
        {"welcome", Welcome{"1.0.0", 1, 17 * 3600 + 40 * 60 + 2, 2}},
        {"welcome_bounds", Welcome{"", 0, kSecondsPerDay - 1, kMostInputDelay}},
        {"refuse", Refuse{"a match is already in progress"}},
        {"refuse_longest", Refuse{std::string(kLongestReason, 'r')}},
        {"tick_empty", Tick{0, 1, {}}},
        {"tick_every_kind", Tick{4000000000u, 3,
                                 {{K::KeyDown, 65, {}}, {K::KeyUp, 255, {}}, {K::Text, 0, "Ann \xC3\xA9"},
                                  {K::Click, 0, "Form4.Image1"}, {K::Close, 0, {}}}}},
        {"tick_longest_texts", Tick{7, 30,
                                    {{K::Text, 0, std::string(kLongestInputText, 't')},
                                     {K::Click, 0, "F." + std::string(kLongestInputText - 2, 'c')}}}},
        {"tick_full", Tick{12, 2, full}},
        {"digest", Digest{30, 0x0123456789ABCDEFu}},
        {"digest_largest", Digest{0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu}},
        {"bye", Bye{}},
        {"clock", Clock{90, 17 * 3600}},
        {"clock_bounds", Clock{0xFFFFFFFFu, kSecondsPerDay - 1}},
    };
}

}  // namespace tests
