/*
 * Turns network messages into bytes and back. A message is one type byte followed by its fields in
 * a fixed order, numbers with the low byte first and texts behind a length byte. encode() picks
 * the write() for the message's type and decode() goes through readMessage(); the field order in a
 * write() and its reader must stay the same. Both sides use the same field checks, so encode()
 * throws on a field that decode() would drop. Reader keeps its first fault, and decode() looks at
 * it once, after the whole message has been read.
 */
#include "session/wire.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "platform/input_words.h"

namespace session::wire {

namespace {

using Kind = platform::Input::Kind;
using Fault = std::optional<DropReason>;  // nothing when a field is as it may be

// These numbers are the first byte of a message, hello 1 up to clock 7, so moving an entry changes
// what is sent. 0 stays unused.
enum Type : std::uint8_t { kHello = 1, kWelcome, kRefuse, kTick, kDigest, kBye, kClock };
// The kinds of input in the order of their bytes on the wire.
constexpr std::array<Kind, 5> kKinds{Kind::KeyDown, Kind::KeyUp, Kind::Text, Kind::Click, Kind::Close};

// ---- What every field may hold, for the decoder and the encoder alike ----------------------

// Shown characters only: UTF-8 without control characters.
Fault shownText(std::string_view text, std::size_t longest) {
    // Counts bytes, not characters. An empty text passes, so a caller that needs one with content
    // must ask for that itself.
    if (text.size() > longest) return DropReason::TooLong;
    // `n` is the length in bytes of the character at `i`; a length of 0 returns at once, so the
    // loop moves on in each round.
    for (std::size_t i = 0, n; i < text.size(); i += n)
        if ((n = platform::shownCharacter(text.substr(i))) == 0) return DropReason::BadText;
    return std::nullopt;
}

// FORM.CONTROL: two names of letters, digits and underscores.
Fault controlName(std::string_view text) {
    // A second dot is refused as well: "Main.Go.x" splits at 4, and "Go.x" holds a character that
    // is not allowed in a name.
    if (text.size() > kLongestInputText) return DropReason::TooLong;
    const auto nameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    const std::size_t dot = text.find('.');
    // Empty names must be caught here, because all_of() is true for an empty range.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return DropReason::BadText;
    const std::string_view form = text.substr(0, dot), control = text.substr(dot + 1);
    if (!std::all_of(form.begin(), form.end(), nameChar) || !std::all_of(control.begin(), control.end(), nameChar))
        return DropReason::BadText;
    return std::nullopt;
}

// Takes an int so that the encoder can test its value before it is cut down to a byte.
Fault inputDelay(int delay) {
    if (delay < kLeastInputDelay || delay > kMostInputDelay) return DropReason::OutOfRange;
    return std::nullopt;
}

bool hasKey(Kind kind) { return kind == Kind::KeyDown || kind == Kind::KeyUp; }

// An input's key and text; its kind is known.
Fault inputFields(const platform::Input& input) {
    // Kinds without a key must carry key 0. Their key byte is sent all the same, so this leaves it
    // one possible value.
    const int mostKey = hasKey(input.kind) ? int(platform::kMaxKeyCode) : 0;
    if (input.key < 0 || input.key > mostKey) return DropReason::OutOfRange;
    switch (input.kind) {
        case Kind::Text:
            if (input.text.empty()) return DropReason::BadText;
            return shownText(input.text, kLongestInputText);
        case Kind::Click: return controlName(input.text);
        // Keys and Close travel without a text, so one that is set here would be lost on the way;
        // it is refused instead.
        default: return input.text.empty() ? std::nullopt : Fault(DropReason::BadText);
    }
}

// ---- Reading ---------------------------------------------------------------------------------

// Reads fields off the bytes; the first fault stops it, and every later read yields nothing.
class Reader {
public:
    // Keeps a view and no copy: the bytes must outlive the reader.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // A later fault does not replace the first, so the reason reported is where the reading went
    // wrong and not what followed from it.
    void check(Fault fault) {
        if (fault && !fault_) fault_ = fault;
    }
    bool failed() const { return fault_.has_value(); }
    // The fault that stopped the reading, or bytes left over.
    Fault end() const { return fault_ ? fault_ : at_ < bytes_.size() ? Fault(DropReason::TrailingBytes) : std::nullopt; }

    // take() has already moved at_ past the field, hence the step back by `size`. It goes from the
    // last byte to the first: for 2C 01 the value is 1, then 1 * 256 + 44 = 300. After a fault it
    // is 0.
    std::uint64_t number(std::size_t size) {
        if (!take(size)) return 0;
        std::uint64_t value = 0;
        for (std::size_t i = size; i-- > 0;) value = value << 8 | bytes_[at_ - size + i];
        return value;
    }
    std::uint8_t u8() { return std::uint8_t(number(1)); }
    std::uint32_t u32() { return std::uint32_t(number(4)); }
    std::uint64_t u64() { return number(8); }

    // A length byte and that many bytes, at most `longest` of them.
    std::string text(std::size_t longest) {
        // The length is tested against `longest` before its bytes are taken, so a text too long is
        // reported as that even when the message is also cut short.
        const std::size_t size = u8();
        if (size > longest) check(DropReason::TooLong);
        if (failed() || !take(size)) return {};
        return std::string(reinterpret_cast<const char*>(bytes_.data()) + at_ - size, size);
    }
    std::string shown(std::size_t longest) {
        std::string s = text(longest);
        // After a fault the text is empty and passes, and the fault already kept stands.
        check(shownText(s, longest));
        return s;
    }

private:
    bool take(std::size_t size) {
        if (failed()) return false;
        // at_ never exceeds the size, so the subtraction cannot wrap. A failed take leaves at_
        // where it was.
        if (bytes_.size() - at_ < size) {
            check(DropReason::Truncated);
            return false;
        }
        at_ += size;
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    Fault fault_;
};

Hello readHello(Reader& in) {
    // When the message ends within these bytes, the 0 read instead may look like a wrong magic,
    // but Truncated was noted first and is what gets reported.
    for (std::uint8_t b : kMagic)
        if (in.u8() != b) in.check(DropReason::BadMagic);
    // After another protocol number the remaining fields are not read, so their layout does not
    // matter.
    if (in.u8() != kProtocol) in.check(DropReason::BadProtocol);
    Hello hello;
    hello.version = in.shown(kLongestVersion);
    // The cast through 32 signed bits brings negative numbers back: -1 is sent as FF FF FF FF.
    hello.rules = int(std::int32_t(in.u32()));
    hello.name = in.shown(kLongestName);
    return hello;
}

Welcome readWelcome(Reader& in) {
    Welcome welcome;
    welcome.version = in.shown(kLongestVersion);
    welcome.rules = int(std::int32_t(in.u32()));
    welcome.timeOfDay = in.u32();
    if (welcome.timeOfDay >= kSecondsPerDay) in.check(DropReason::OutOfRange);
    welcome.inputDelay = in.u8();
    in.check(inputDelay(welcome.inputDelay));
    return welcome;
}

platform::Input readInput(Reader& in) {
    const std::uint8_t kind = in.u8();
    // Tested before it serves as an index into kKinds. The input returned on a fault merely fills
    // the place; decode() throws it away.
    if (kind >= kKinds.size()) {
        in.check(DropReason::BadKind);
        return {Kind::Close, 0, {}};
    }
    // Braces evaluate from left to right. The kind byte has been read already, so this takes the
    // key byte, which is there for all kinds, and the text comes after it.
    platform::Input input{kKinds[kind], in.u8(), {}};
    if (input.kind == Kind::Text || input.kind == Kind::Click) input.text = in.text(kLongestInputText);
    in.check(inputFields(input));
    return input;
}

Tick readTick(Reader& in) {
    Tick tick;
    tick.tick = in.u32();
    tick.delay = in.u8();
    in.check(inputDelay(tick.delay));
    const std::size_t count = in.u8();
    // Tested before the reserve, so a count over the limit allocates nothing. The loop also stops
    // at the first faulty input.
    if (count > kMostInputsPerTick) in.check(DropReason::TooMany);
    if (in.failed()) return tick;
    tick.inputs.reserve(count);
    for (std::size_t i = 0; i < count && !in.failed(); ++i) tick.inputs.push_back(readInput(in));
    return tick;
}

// An empty message reads as type 0 and lands in the default case, but is reported as Truncated,
// the fault noted first. The Bye returned there is a filler.
Message readMessage(Reader& in) {
    switch (in.u8()) {
        case kHello: return readHello(in);
        case kWelcome: return readWelcome(in);
        case kRefuse: return Refuse{in.shown(kLongestReason)};
        case kTick: return readTick(in);
        case kDigest: {
            Digest digest;
            digest.tick = in.u32();
            digest.hash = in.u64();
            return digest;
        }
        case kBye: return Bye{};
        case kClock: {
            Clock clock;
            clock.tick = in.u32();
            clock.timeOfDay = in.u32();
            if (clock.timeOfDay >= kSecondsPerDay) in.check(DropReason::OutOfRange);
            return clock;
        }
        default: in.check(DropReason::UnknownType); return Bye{};
    }
}

// ---- Writing ---------------------------------------------------------------------------------

// Writes fields, refusing any that the reader would drop.
class Writer {
public:
    // Must come before the value is written or narrowed. A throw leaves a half-written message in
    // the Writer, which is destroyed as the exception leaves encode().
    void require(Fault fault) const {
        if (fault) throw std::invalid_argument(std::string("a network message that would be dropped: ") + describe(*fault));
    }
    void number(std::uint64_t value, std::size_t size) {
        // 300 in four bytes becomes 2C 01 00 00. `size` is at most 8, so the largest shift is 56.
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(std::uint8_t(value >> 8 * i));
    }
    void u8(std::uint8_t value) { number(value, 1); }
    void u32(std::uint32_t value) { number(value, 4); }
    void u64(std::uint64_t value) { number(value, 8); }
    // The length is cut to one byte, so callers have to limit it first: 300 characters would be
    // announced as 44.
    void text(const std::string& s) {
        u8(std::uint8_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void shown(const std::string& s, std::size_t longest) {
        require(shownText(s, longest));
        text(s);
    }

    std::vector<std::uint8_t> bytes;
};

void write(Writer& out, const Hello& hello) {
    out.u8(kHello);
    for (std::uint8_t b : kMagic) out.u8(b);
    out.u8(kProtocol);
    out.shown(hello.version, kLongestVersion);
    out.u32(std::uint32_t(hello.rules));
    out.shown(hello.name, kLongestName);
}

void write(Writer& out, const Welcome& welcome) {
    out.u8(kWelcome);
    out.shown(welcome.version, kLongestVersion);
    out.u32(std::uint32_t(welcome.rules));
    out.require(welcome.timeOfDay < kSecondsPerDay ? std::nullopt : Fault(DropReason::OutOfRange));
    out.u32(welcome.timeOfDay);
    // Has to precede the cast, which would turn a delay of 256 into 0.
    out.require(inputDelay(welcome.inputDelay));
    out.u8(std::uint8_t(welcome.inputDelay));
}

void write(Writer& out, const Refuse& refuse) {
    out.u8(kRefuse);
    out.shown(refuse.reason, kLongestReason);
}

// A tick with one key input takes 9 bytes: type 1, tick 4, delay 1, count 1, then kind 1 and key
// 1. A text "hi" in its place adds a length byte and 2 more.
void write(Writer& out, const Tick& tick) {
    out.u8(kTick);
    out.u32(tick.tick);
    out.require(inputDelay(tick.delay));
    out.u8(std::uint8_t(tick.delay));
    out.require(tick.inputs.size() > kMostInputsPerTick ? Fault(DropReason::TooMany) : std::nullopt);
    out.u8(std::uint8_t(tick.inputs.size()));
    for (const platform::Input& input : tick.inputs) {
        const auto kind = std::find(kKinds.begin(), kKinds.end(), input.kind);
        // An unknown kind throws here, so the position written next lies within kKinds;
        // Kind::Text, for one, is sent as 2. inputFields() also bounds the key and the text for
        // the writes below.
        out.require(kind == kKinds.end() ? Fault(DropReason::BadKind) : inputFields(input));
        out.u8(std::uint8_t(kind - kKinds.begin()));
        out.u8(std::uint8_t(input.key));
        if (input.kind == Kind::Text || input.kind == Kind::Click) out.text(input.text);
    }
}

// All values of both fields are allowed, so nothing is tested; the message is 1 + 4 + 8 = 13
// bytes.
void write(Writer& out, const Digest& digest) {
    out.u8(kDigest);
    out.u32(digest.tick);
    out.u64(digest.hash);
}

void write(Writer& out, const Bye&) { out.u8(kBye); }

void write(Writer& out, const Clock& clock) {
    out.u8(kClock);
    out.u32(clock.tick);
    out.require(clock.timeOfDay < kSecondsPerDay ? std::nullopt : Fault(DropReason::OutOfRange));
    out.u32(clock.timeOfDay);
}

}  // namespace

// Encoding comes first, so a message that is refused throws before the link is touched.
void send(platform::Link& link, const Message& message) {
    const std::vector<std::uint8_t> bytes = encode(message);
    link.send(bytes);
}

// The phrases are worded to follow "a network message that would be dropped: " in the exception
// text. The "?" is for a value outside the enumeration, so the result is never null.
const char* describe(DropReason why) {
    switch (why) {
        case DropReason::Truncated: return "cut short";
        case DropReason::UnknownType: return "of no known type";
        case DropReason::BadMagic: return "not of this game";
        case DropReason::BadProtocol: return "of another protocol";
        case DropReason::BadKind: return "an input of no known kind";
        case DropReason::OutOfRange: return "a number out of range";
        case DropReason::TooLong: return "a text too long";
        case DropReason::TooMany: return "too many inputs";
        case DropReason::BadText: return "a text not allowed";
        case DropReason::TrailingBytes: return "bytes after the end";
    }
    return "?";
}

std::uint64_t Drops::total() const {
    std::uint64_t sum = 0;
    for (std::uint64_t n : byReason) sum += n;
    return sum;
}

// A message type without a write() of its own does not compile here. The move is spelt out because
// a member of a local object would otherwise be copied on return.
std::vector<std::uint8_t> encode(const Message& message) {
    Writer out;
    std::visit([&](const auto& m) { write(out, m); }, message);
    return std::move(out.bytes);
}

// The span must hold exactly one message, as leftover bytes are a fault. `why` may be null and is
// left untouched on success.
std::optional<Message> decode(std::span<const std::uint8_t> bytes, DropReason* why) {
    Reader in(bytes);
    Message message = readMessage(in);
    if (const Fault fault = in.end()) {
        if (why) *why = *fault;
        return std::nullopt;
    }
    return message;
}

}  // namespace session::wire
