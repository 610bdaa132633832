// The room server's words: codes as players type them, every message written and read back,
// and what a player must never get past the reader.
#include <gtest/gtest.h>

#include <array>

#include "rooms/protocol.h"

namespace {

using namespace rooms;

// Each byte picks a character by its remainder modulo 32, so any byte value is usable: 42 leaves
// 10, which is A, 255 leaves 31, which is Z, and 200 leaves 8. A shard letter goes in front and
// makes the code seven characters instead of six.
TEST(RoomCodes, MadeFromTheAlphabetAfterTheShardLetter) {
    const std::array<std::uint8_t, kCodeRandomChars> random{0, 31, 32 + 10, 255, 17, 200};
    EXPECT_EQ(makeCode(std::nullopt, random), "0ZAZH8");
    EXPECT_EQ(makeCode('B', random), "B0ZAZH8");
    EXPECT_TRUE(isShardLetter('B'));
    // The alphabet has no I, L, O or U, and a shard letter must also be a capital: the digit 1 is
    // in the alphabet but cannot lead a seven-character code.
    for (char c : {'I', 'L', 'O', 'U', 'b', '1', '-'}) EXPECT_FALSE(isShardLetter(c)) << c;
}

TEST(RoomCodes, ReadAsTyped) {
    const struct {
        const char* typed;
        const char* code;  // "" when it is no code
    } cases[] = {
        {"K7QM2X", "K7QM2X"},   {"k7qm2x", "K7QM2X"},  {"k7q-m2x", "K7QM2X"}, {" K7Q M2X ", "K7QM2X"},
        {"oIlOil", "011011"},   {"BK7QM2X", "BK7QM2X"}, {"bk7qm2x", "BK7QM2X"}, {"1K7QM2X", ""},
        {"K7QM2", ""},          {"K7QM2XY2", ""},       {"K7QM2U", ""},         {"", ""},
        {"K7QM2\xc3\xa9", ""},  {"K7Q_M2", ""},
    };
    for (const auto& c : cases) {
        const auto code = readCode(c.typed);
        // A rejected code comes back as an empty optional, which value_or turns into the "" of the
        // table.
        EXPECT_EQ(code.value_or(""), c.code) << c.typed;
    }
}

// Two lowercase hex digits per byte, the high half first, in the order of the bytes: 0xab opens
// the token and 0x01 closes it. Unlike a typed code, a token is not forgiven its capitals, and 31
// digits are too few.
TEST(RoomTokens, HexOfSixteenBytes) {
    std::array<std::uint8_t, kTokenBytes> random{};
    random[0] = 0xab;
    random[15] = 0x01;
    const std::string token = makeToken(random);
    EXPECT_EQ(token, "ab000000000000000000000000000001");
    EXPECT_TRUE(isToken(token));
    EXPECT_FALSE(isToken(token.substr(1)));
    EXPECT_FALSE(isToken("AB000000000000000000000000000001"));
}

TEST(RoomMessages, EveryOneReadsBackAsWritten) {
    const std::string token(32, 'f');
    // 4294967295 is the largest number a ping or pong can carry; the next one up is among the
    // refused texts of the test below.
    for (const Request& r :
         std::initializer_list<Request>{Open{}, Join{"K7QM2X"}, Join{"BK7QM2X"}, LetGo{}, Ping{0}, Pong{4294967295u},
                                        Bye{}, Rejoin{"K7QM2X", token}, Watch{"BK7QM2X"}}) {
        const std::string text = writeRequest(r);
        EXPECT_EQ(readRequest(text), r) << text;
    }
    // A refusal carries a room code or not depending on its reason, and the reader insists on it:
    // Late is written with a code and Tries without, so "refused late" and "refused tries K7QM2X"
    // are both turned away further down.
    for (const Notice& n : std::initializer_list<Notice>{Opened{"K7QM2X", token},
                                                         Seated{token},
                                                         Paired{},
                                                         Parted{},
                                                         Refused{Refusal::Full, "K7QM2X"},
                                                         Refused{Refusal::Unknown, "BK7QM2X"},
                                                         Refused{Refusal::Expired, "K7QM2X"},
                                                         Refused{Refusal::Tries, ""},
                                                         Refused{Refusal::Busy, ""},
                                                         Refused{Refusal::Shutdown, ""},
                                                         Ping{7},
                                                         Pong{7},
                                                         Refused{Refusal::Late, "K7QM2X"},
                                                         Refused{Refusal::Long, "K7QM2X"},
                                                         Refused{Refusal::Crowded, "K7QM2X"},
                                                         Refused{Refusal::Behind, ""},
                                                         Refused{Refusal::Watcher, ""},
                                                         Rejoined{1},
                                                         Rejoined{2},
                                                         Watching{"K7QM2X"},
                                                         Live{},
                                                         Away{60},
                                                         Back{},
                                                         Watchers{32},
                                                         Ended{}}) {
        const std::string text = writeNotice(n);
        EXPECT_EQ(readNotice(text), n) << text;
    }
}

// The reader takes one spelling per message: no stray blanks, no capitals in the command, no
// leading zeros or signs in a number. A code that readCode would tidy up, such as k7qm2x, is
// refused inside a message, so it has to be normalised before it is sent.
TEST(RoomMessages, OnlyWhatTheWriterWritesIsRead) {
    for (const char* text : {"",
                             "open ",
                             " open",
                             "open  now",
                             "open now",
                             "OPEN",
                             "join",
                             "join k7qm2x",
                             "join K7QM2",
                             "join K7QM2X extra",
                             "ping",
                             "ping -1",
                             "ping 01",
                             "ping 4294967296",
                             "ping 1x",
                             "letgo\n",
                             "open\t",
                             "paired",
                             "room K7QM2X",
                             "bye now",
                             "watch",
                             "watch k7qm2x",
                             "rejoin K7QM2X",
                             "rejoin K7QM2X abc",
                             "rejoin K7QM2X ABCDEF0123456789ABCDEF0123456789"}) {
        EXPECT_FALSE(readRequest(std::string_view(text, std::char_traits<char>::length(text)))) << text;
    }
    // The length is given by hand because the loop above measures up to the first NUL; there this
    // text would shrink to a plain "open" and the trailing byte would go untested.
    EXPECT_FALSE(readRequest(std::string_view("open\0", 5)));
    // Two hundred digits fit no integer type, so the number must be refused rather than wrapped
    // round to a small one.
    EXPECT_FALSE(readRequest("ping " + std::string(200, '1')));
    // Requests and notices are separate vocabularies: "open" is refused here just as "paired" is
    // refused as a request. Seats are numbered 1 and 2, hence the 0 and 3.
    for (const char* text : {"refused full", "refused tries K7QM2X", "refused nope", "room K7QM2X short", "seat ABCDEF",
                             "parted now", "open", "rejoined 3", "rejoined 0", "rejoined", "away", "away -1",
                             "watchers x", "live now", "refused late", "refused behind K7QM2X"}) {
        EXPECT_FALSE(readNotice(text)) << text;
    }
}

TEST(RoomRefusals, OneLineEach) {
    EXPECT_EQ(describe({Refusal::Full, "K7QM2X"}, "ws://h:1/rooms"), "room K7QM2X is full");
    // Of these three refusals, only the unknown room names the server address.
    EXPECT_EQ(describe({Refusal::Unknown, "K7QM2X"}, "ws://h:1/rooms"), "there is no room K7QM2X on ws://h:1/rooms");
    EXPECT_EQ(describe({Refusal::Shutdown, ""}, "ws://h:1/rooms"), "the server is shutting down");
}

TEST(RoomServerAddress, ReadWithItsDefaults) {
    const struct {
        const char* url;
        bool secure;
        // An IPv6 host is kept without its brackets; url() puts them back.
        const char* host;
        // Without a port in the address, ws gets 80 and wss gets 443.
        int port;
        // A missing path and a lone slash both become /rooms, while a longer path is kept as
        // given.
        const char* path;
    } cases[] = {
        {"ws://localhost:8000", false, "localhost", 8000, "/rooms"},
        {"ws://localhost:8000/", false, "localhost", 8000, "/rooms"},
        {"wss://rooms.example.org", true, "rooms.example.org", 443, "/rooms"},
        {"ws://10.0.0.2/game/rooms", false, "10.0.0.2", 80, "/game/rooms"},
        {"ws://[::1]:9000", false, "::1", 9000, "/rooms"},
        // Pasted with spaces about it, or written in capitals: the scheme's case does not matter.
        {" ws://localhost:8000 ", false, "localhost", 8000, "/rooms"},
        {"ws://rooms.example.org\t", false, "rooms.example.org", 80, "/rooms"},
        {"WS://localhost:8000", false, "localhost", 8000, "/rooms"},
        {"Wss://rooms.example.org/rooms", true, "rooms.example.org", 443, "/rooms"},
    };
    for (const auto& c : cases) {
        const auto address = readServerAddress(c.url);
        // The address is dereferenced below, so a failed read has to end the test here.
        ASSERT_TRUE(address) << c.url;
        EXPECT_EQ(address->secure, c.secure) << c.url;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->port, c.port) << c.url;
        EXPECT_EQ(address->path, c.path) << c.url;
    }
    EXPECT_EQ(readServerAddress("ws://[::1]:9000")->url(), "ws://[::1]:9000/rooms");
    EXPECT_EQ(readServerAddress("wss://a.b")->target("K7QM2X"), "/rooms?room=K7QM2X");
    for (const char* url : {"http://a:1", "ws://", "ws://:80", "ws://a:0", "ws://a:65536", "ws://a:x", "ws://a b",
                            "ws://a/p?q=1", "ws://[::1", "ws://a/%2e%2e", "wss://a:443x"}) {
        std::string why;
        EXPECT_FALSE(readServerAddress(url, &why)) << url;
        EXPECT_FALSE(why.empty()) << url;
    }
}

TEST(RoomServerAddress, TheSiteAddressIsToldItsWebSocketScheme) {
    const struct {
        const char* url;
        // Only the scheme changes in the suggestion, http to ws and https to wss; host, port and
        // path are repeated as typed.
        const char* hint;
    } cases[] = {
        {"http://games.example.org:8000", "write ws://games.example.org:8000"},
        {"https://games.example.org", "write wss://games.example.org"},
        {"HTTPS://games.example.org/rooms", "write wss://games.example.org/rooms"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(readServerAddress(c.url, &why)) << c.url;
        EXPECT_NE(why.find(c.hint), std::string::npos) << c.url << ": " << why;
    }
}

}  // namespace
