// The network game's messages: every kind survives the wire, and the decoder drops what no
// encoder writes, naming why.
#include "session/wire.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>

#include "tests/wire_samples.h"

namespace {

using namespace session::wire;
using Bytes = std::vector<std::uint8_t>;
using K = platform::Input::Kind;

// Checks the wire format from both sides: small helpers build datagrams by hand, and the tests
// compare them with what encode() writes or feed them to decode(). Round trips alone would still
// pass if both sides changed together, so literal bytes pin the layout. A rejected datagram must
// give an empty optional and set its reason through the pointer, while a message that may not be
// sent must make encode() throw.
Bytes bytes(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b.push_back(std::uint8_t(v));
    return b;
}
// A length byte and the text's bytes, as they are, however long or broken.
Bytes text(const std::string& s) {
    // The size is cut to one byte, so 256 characters would announce a length of 0. Rows that go
    // one past a limit need that limit plus one to stay within 255.
    Bytes b{std::uint8_t(s.size())};
    for (char c : s) b.push_back(std::uint8_t(c));
    return b;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only the name varies: type 1, four magic bytes, the protocol, the version, the number 1 as four
// bytes, then the name. All before the name is valid, so a drop can be blamed on the name.
Bytes helloNamed(const std::string& name) {
    return bytes({1, 'B', 'l', 'x', 'B', kProtocol}) + text("1.0.0") + bytes({1, 0, 0, 0}) + text(name);
}
// The count is passed apart from the inputs so that the two can disagree, as in a tick announcing
// 1 and carrying 2. The header is seven bytes: type, tick number 7 in four bytes, delay, count.
Bytes tickOf(int count, const Bytes& inputs, int delay = 2) { return bytes({4, 7, 0, 0, 0, delay, count}) + inputs; }

TEST(Wire, EveryMessageComesBackAsSent) {
    for (const tests::WireSample& sample : tests::wireSamples()) {
        SCOPED_TRACE(sample.name);
        DropReason why{};
        const std::optional<Message> back = decode(encode(sample.message), &why);
        // Must be an ASSERT: going on would dereference an empty optional.
        ASSERT_TRUE(back) << describe(why);
        EXPECT_EQ(*back, sample.message);
    }
}

TEST(Wire, BytesAreLittleEndianAfterTheType) {
    EXPECT_EQ(encode(Digest{30, 0x0123456789ABCDEFu}),
              bytes({5, 30, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}));
    EXPECT_EQ(encode(Hello{"1.0.0", 1, "Bob"}), helloNamed("Bob"));
    EXPECT_EQ(encode(Tick{7, 2, {{K::KeyDown, 65, {}}, {K::Click, 0, "Form4.Image1"}, {K::Close, 0, {}}}}),
              tickOf(3, bytes({0, 65, 3, 0}) + text("Form4.Image1") + bytes({4, 0})));
    // Negative numbers travel as two's complement, so -2 is FE FF FF FF. The time 86399 is
    // 0x1517F, sent as 7F 51 01 00, and the empty version is a lone zero length.
    EXPECT_EQ(encode(Welcome{"", -2, 86399, 30}), bytes({2, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x7F, 0x51, 1, 0, 30}));
}

struct Malformed {
    const char* name;
    Bytes bytes;
    DropReason why;
};

TEST(Wire, MalformedDatagramsAreDroppedWithTheirReason) {
    // One byte over the limit. The click row swaps the first two characters for "F.", which keeps
    // that length while the target stays well formed.
    const std::string tooLong(kLongestInputText + 1, 'x');
    // The reason also fixes the order of checks. A count above the limit with no inputs behind it
    // must give TooMany, not Truncated, so the count is judged before any input is read. The times
    // just past the end of the day hold 80 51 01 00, which is 86400, one more than the largest
    // accepted.
    const Malformed cases[] = {
        {"empty", {}, DropReason::Truncated},
        {"type 0", bytes({0}), DropReason::UnknownType},
        {"type 8", bytes({8}), DropReason::UnknownType},
        {"type 255", bytes({255, 1, 2}), DropReason::UnknownType},
        {"another game's hello", bytes({1, 'B', 'l', 'x', 'b', kProtocol}) + text("1.0.0") + bytes({1, 0, 0, 0, 0}),
         DropReason::BadMagic},
        {"another protocol", bytes({1, 'B', 'l', 'x', 'B', kProtocol + 1}) + text("1.0.0") + bytes({1, 0, 0, 0, 0}),
         DropReason::BadProtocol},
        {"version too long", bytes({1, 'B', 'l', 'x', 'B', kProtocol}) + text(std::string(kLongestVersion + 1, '1')),
         DropReason::TooLong},
        {"name too long", helloNamed(std::string(kLongestName + 1, 'n')), DropReason::TooLong},
        {"name not UTF-8", helloNamed("Bo\xC3("), DropReason::BadText},
        {"name cut inside a character", helloNamed("Bo\xE2\x82"), DropReason::BadText},
        {"name overlong", helloNamed("\xC0\xAF"), DropReason::BadText},
        {"name a surrogate", helloNamed("\xED\xA0\x80"), DropReason::BadText},
        {"name beyond U+10FFFF", helloNamed("\xF4\x90\x80\x80"), DropReason::BadText},
        {"name with a control", helloNamed("Bo\x01"), DropReason::BadText},
        {"name with DEL", helloNamed("Bo\x7F"), DropReason::BadText},
        {"name with a C1 control", helloNamed("Bo\xC2\x85"), DropReason::BadText},
        {"reason with a new line", bytes({3}) + text("no\nway"), DropReason::BadText},
        {"time of day past midnight", bytes({2, 0, 1, 0, 0, 0, 0x80, 0x51, 1, 0, 2}), DropReason::OutOfRange},
        {"no input delay", bytes({2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}), DropReason::OutOfRange},
        {"clock past midnight", bytes({7, 0, 0, 0, 0, 0x80, 0x51, 1, 0}), DropReason::OutOfRange},
        {"input delay too long", bytes({2, 0, 1, 0, 0, 0, 0, 0, 0, 0, kMostInputDelay + 1}), DropReason::OutOfRange},
        {"tick without delay", tickOf(0, {}, 0), DropReason::OutOfRange},
        {"17 inputs", tickOf(kMostInputsPerTick + 1, {}), DropReason::TooMany},
        {"255 inputs", tickOf(255, bytes({0, 65})), DropReason::TooMany},
        {"input of kind 5", tickOf(1, bytes({5, 0})), DropReason::BadKind},
        {"close with a key", tickOf(1, bytes({4, 1})), DropReason::OutOfRange},
        {"text with a key", tickOf(1, bytes({2, 65}) + text("a")), DropReason::OutOfRange},
        {"text empty", tickOf(1, bytes({2, 0}) + text("")), DropReason::BadText},
        {"text too long", tickOf(1, bytes({2, 0}) + text(tooLong)), DropReason::TooLong},
        {"text with a tab", tickOf(1, bytes({2, 0}) + text("a\tb")), DropReason::BadText},
        {"click too long", tickOf(1, bytes({3, 0}) + text("F." + tooLong.substr(2))), DropReason::TooLong},
        {"click on a screen", tickOf(1, bytes({3, 0}) + text("Form4")), DropReason::BadText},
        {"click on no screen", tickOf(1, bytes({3, 0}) + text(".Image1")), DropReason::BadText},
        {"click on a dash", tickOf(1, bytes({3, 0}) + text("Form4.Image-1")), DropReason::BadText},
        {"click two dots deep", tickOf(1, bytes({3, 0}) + text("Form4.Image1.x")), DropReason::BadText},
        {"second input bad", tickOf(2, bytes({0, 65, 9, 0})), DropReason::BadKind},
        {"bye and a byte", bytes({6, 0}), DropReason::TrailingBytes},
        {"digest and a byte", encode(Digest{1, 2}) + bytes({0}), DropReason::TrailingBytes},
        {"tick with an input more than counted", tickOf(1, bytes({0, 65, 0, 66})), DropReason::TrailingBytes},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a reason other than the expected one, so a decoder that drops the datagram
        // but leaves the reason unset fails here. Rows expecting Truncated start from
        // TrailingBytes, the others from Truncated.
        DropReason why = c.why == DropReason::Truncated ? DropReason::TrailingBytes : DropReason::Truncated;
        EXPECT_FALSE(decode(c.bytes, &why));
        EXPECT_EQ(why, c.why) << describe(why);
    }
}

TEST(Wire, ATickCutShortAnywhereIsDropped) {
    // Mixes inputs with and without text, 34 bytes in all, so cuts fall in the header, between
    // inputs, on a length byte and inside a text. One cut splits the two-byte accented letter and
    // must still give Truncated, not BadText.
    const Bytes whole = encode(Tick{4000000000u, 3,
                                    {{K::KeyDown, 65, {}}, {K::Text, 0, "Ann \xC3\xA9"}, {K::Click, 0, "Form4.Text1"},
                                     {K::Close, 0, {}}}});
    // Stops short of the full size, since the whole datagram is valid.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        DropReason why = DropReason::TrailingBytes;
        EXPECT_FALSE(decode(std::span(whole).first(size), &why));
        EXPECT_EQ(why, DropReason::Truncated);
    }
}

TEST(Wire, TheEncoderRefusesWhatTheDecoderWouldDrop) {
    // Values the structs can hold but the format forbids. Key 256, for one, would not fit its
    // single byte and would arrive as 0 if it were simply cut.
    const Message refused[] = {
        Hello{"1.0.0", 1, std::string(kLongestName + 1, 'n')},
        Welcome{"1.0.0", 1, kSecondsPerDay, 2},
        Welcome{"1.0.0", 1, 0, 0},
        Refuse{"bad\x07"},
        Tick{1, 1, std::vector<platform::Input>(kMostInputsPerTick + 1, {K::Close, 0, {}})},
        Tick{1, 1, {{K::KeyDown, 256, {}}}},
        Tick{1, 1, {{K::Close, 0, "text"}}},
        Tick{1, 1, {{K::Click, 0, "nowhere"}}},
    };
    // The index printed on failure tells the message kind, not the row: the four ticks share one.
    for (const Message& m : refused) EXPECT_THROW(encode(m), std::invalid_argument) << m.index();
}

TEST(Wire, DropsAreCountedByReason) {
    Drops drops;
    // In order: empty, unknown type, a bye with one byte extra, and an unknown type again. The
    // last also has a byte too many but counts as UnknownType, since the type is judged first.
    for (const Bytes& b : {bytes({}), bytes({9}), bytes({6, 6}), bytes({9, 9})}) {
        DropReason why{};
        ASSERT_FALSE(decode(b, &why));
        drops.count(why);
    }
    EXPECT_EQ(drops[DropReason::Truncated], 1u);
    EXPECT_EQ(drops[DropReason::UnknownType], 2u);
    EXPECT_EQ(drops[DropReason::TrailingBytes], 1u);
    EXPECT_EQ(drops.total(), 4u);
}

}  // namespace
