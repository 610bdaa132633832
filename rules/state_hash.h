#pragma once
// A fast fingerprint of the program's state, for the digests of a recording: every screen's
// place in the stack, its variables and its controls' properties, taken as raw bits (numbers
// are never formatted), so that it costs a few microseconds a pass. Each word fed in passes
// through a step that loses nothing, so two states that differ in one word always differ.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/form.h"
#include "platform/value.h"

namespace rules {

class StateHash {
public:
    void add(std::uint64_t word);
    void add(std::string_view text);
    void add(const platform::Value& value);
    void add(const platform::Control& control);
    // Loaded, visible, its place in the stack of loaded screens (front to back), its window,
    // its variables, its controls and which of them has the focus.
    void add(const platform::Form& form, const std::vector<platform::Form*>& stack);
    std::uint64_t value() const;
    // The value in 16 lower-case hex digits, as recordings write it.
    std::string hex() const;

private:
    std::uint64_t h_ = 0x243F6A8885A308D3u;
};

}  // namespace rules
