#include "rules/state_hash.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/screens.h"

namespace rules {

namespace {

// The bits of a number (std::bit_cast is missing from the browser build's C++ library).
template <typename Word, typename Number>
Word bitsOf(Number v) {
    static_assert(sizeof(Word) == sizeof(Number));
    Word w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}
std::uint64_t bits(float v) { return bitsOf<std::uint32_t>(v); }

}  // namespace

void StateHash::add(std::uint64_t word) {
    // An odd multiplier and a rotation: a step that maps distinct states to distinct states.
    h_ = std::rotl((h_ ^ word) * 0x9E3779B97F4A7C15u, 29);
}

void StateHash::add(std::string_view text) {
    add(text.size());
    for (std::size_t i = 0; i < text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, std::min<std::size_t>(8, text.size() - i));
        add(word);
    }
}

void StateHash::add(const platform::Value& value) {
    add(std::uint64_t(value.kind()));
    if (value.kind() == platform::Value::Kind::Text) add(std::string_view(value.textValue()));
    else add(bitsOf<std::uint64_t>(value.toNumber()));
}

void StateHash::add(const platform::Control& c) {
    add(std::uint64_t(c.kind));
    add(bits(c.Left) | bits(c.Top) << 32);
    add(bits(c.Width) | bits(c.Height) << 32);
    add(bits(c.X1) | bits(c.Y1) << 32);
    add(bits(c.X2) | bits(c.Y2) << 32);
    add(std::uint64_t(c.Visible.get()) | std::uint64_t(c.Enabled.get()) << 1 | std::uint64_t(c.ForeColor.get()) << 8 |
        std::uint64_t(std::uint32_t(c.Interval.get())) << 32);
    add(std::string_view(c.Caption.get()));
    add(std::string_view(c.Text.get()));
    add(c.caret.get());
    // When a stopped timer is due does not matter: enabling it starts a fresh count.
    if (c.Enabled) add(std::uint64_t(c.dueAt));
}

void StateHash::add(const platform::Form& form, const std::vector<platform::Form*>& stack) {
    const auto place = std::find(stack.begin(), stack.end(), &form) - stack.begin();
    add(std::uint64_t(form.loaded()) | std::uint64_t(form.visible()) << 1 | std::uint64_t(place) << 8);
    add(bits(form.left) | bits(form.top) << 32);
    add(bits(form.width) | bits(form.height) << 32);
    const auto& controls = form.controls();
    // Between two digests the game draws, which leaves the controls out of the cache: their
    // fields are asked for all at once, so that the waits for memory overlap.
    for (const auto& c : controls)
        for (const void* field : {static_cast<const void*>(&c->kind), static_cast<const void*>(&c->X2),
                                  static_cast<const void*>(&c->Caption), static_cast<const void*>(&c->Text),
                                  static_cast<const void*>(&c->caret), static_cast<const void*>(&c->Enabled),
                                  static_cast<const void*>(&c->dueAt)})
            __builtin_prefetch(field);
    for (const auto& [name, var] : form.vars()) add(var.get());
    add(controls.size());
    std::uint64_t focus = controls.size();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        add(*controls[i]);
        if (controls[i].get() == form.focused) focus = i;
    }
    add(focus);
}

std::uint64_t StateHash::value() const {
    // The last step spreads every bit over the whole word (the finish of MurmurHash3).
    std::uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    h ^= h >> 33;
    return h;
}

std::string StateHash::hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string word(16, '0');
    std::uint64_t v = value();
    for (int i = 15; i >= 0; --i, v >>= 4) word[std::size_t(i)] = kDigits[v & 15];
    return word;
}

}  // namespace rules
