/*
 * Turns the control messages between a room server and its players into text frames and back, and
 * takes apart the server address a player types. The writers visit the message variant and build
 * one line of words. The readers split a frame with wordsOf(), choose the message by its first
 * word and its count of words, and check each argument's form, so a frame with a word too many or
 * a malformed argument gives nothing. Codes are made, read and checked against one alphabet. No
 * function keeps state between calls, so they may be called in any order.
 */
#include "rooms/protocol.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace rooms {

namespace {

// The cast matters: std::toupper has undefined behaviour for a negative value, which a byte above
// 0x7f is where char is signed.
char upper(char c) { return char(std::toupper(static_cast<unsigned char>(c))); }

// The alphabet holds capitals only, so a lower-case letter is refused unless upper() has been
// applied first.
bool inAlphabet(char c) { return kAlphabet.find(c) != std::string_view::npos; }

// The words of a frame, split at single spaces; nothing when the text is not plain words
// (empty words, control or non-ASCII bytes, too long).
std::optional<std::vector<std::string_view>> wordsOf(std::string_view text) {
    if (text.empty() || text.size() > kLongestControl) return std::nullopt;
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // Runs one step past the last byte, so that the end of the text closes the last word just as a
    // space would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ') {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // Keeps to printable ASCII. Tabs, line breaks and bytes of UTF-8 sequences refuse the
            // whole frame, not just the word.
            if (c < 0x21 || c > 0x7e) return std::nullopt;
            continue;
        }
        // A space where a word should begin means a leading, trailing or doubled space: "open "
        // fails at i = 5, where start is 5 too. A fifth word is refused before it is stored; no
        // message has more than three, and the readers check the exact count.
        if (i == start || words.size() == 4) return std::nullopt;
        // The words are views into the caller's text, so they may not outlive it; the readers copy
        // what they keep into strings.
        words.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return words;
}

// Reads an unsigned 32-bit number in its one plain spelling. "0" passes but "07" does not, so
// whatever is read writes back as the same text. Ten digits are enough for 4294967295.
std::optional<std::uint32_t> numberOf(std::string_view word) {
    std::uint32_t n = 0;
    if (word.empty() || word.size() > 10 || (word.size() > 1 && word[0] == '0')) return std::nullopt;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
    // from_chars reports 4294967296 as out of range, and stops early at the "a" of "12a"; the
    // second test catches that. It takes no sign for an unsigned number either.
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return n;
}

// A code exactly as the server writes it (no look-alikes to read).
bool isCode(std::string_view word) {
    // readCode() tidies what it reads, so comparing its result with the word leaves only the tidy
    // form: "abc123" reads as "ABC123", differs, and is refused.
    const auto code = readCode(word);
    return code && *code == word;
}

// The round trip's ping and pong, which both ways write and read alike.
struct PingPongWords {
    std::string operator()(const Ping& p) const { return "ping " + std::to_string(p.number); }
    std::string operator()(const Pong& p) const { return "pong " + std::to_string(p.number); }
};

// Message is Request or Notice, both of which hold Ping and Pong. The caller must already know
// that the verb is one of the two, since anything but "ping" comes back as a Pong.
template <class Message>
std::optional<Message> readPingOrPong(std::string_view verb, std::string_view word) {
    const auto n = numberOf(word);
    if (!n) return std::nullopt;
    if (verb == "ping") return Ping{*n};
    return Pong{*n};
}

// Indexed by the value of Refusal, so the order must match the enum's: writeNotice() looks the
// word up by number and readNotice() turns the position back into the reason. A new reason needs
// its word at the same place.
constexpr std::string_view kRefusalWords[] = {"full", "unknown", "tries",   "busy",   "shutdown", "expired",
                                              "late", "long",    "crowded", "behind", "watcher"};

// Whether a refusal names the room it refers to.
bool namesRoom(Refusal why) {
    // These are the reasons for which readNotice() demands a code, and the ones whose text in
    // describe() uses it; the three must agree.
    return why == Refusal::Full || why == Refusal::Unknown || why == Refusal::Expired || why == Refusal::Late ||
           why == Refusal::Long || why == Refusal::Crowded;
}

}  // namespace

// Digits are in the alphabet too, so the upper-case test is what keeps them out; the alphabet test
// then drops I, L, O and U.
bool isShardLetter(char letter) { return std::isupper(static_cast<unsigned char>(letter)) && inAlphabet(letter); }

std::string makeCode(std::optional<char> shard, std::span<const std::uint8_t, kCodeRandomChars> random) {
    std::string code;
    if (shard) code += *shard;
    // The alphabet has 32 characters and 256 is a multiple of 32, so the low five bits favour none
    // of them. Byte 42 gives 42 & 31 = 10, which is 'A'.
    for (std::uint8_t byte : random) code += kAlphabet[byte & 31];
    return code;
}

std::optional<std::string> readCode(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        // Separators are skipped wherever they stand: "ab-c1 o2" reads as "ABC102".
        if (c == ' ' || c == '-') continue;
        c = upper(c);
        if (c == 'O') c = '0';
        if (c == 'I' || c == 'L') c = '1';
        // The length test lets a seventh character in, for a shard letter, and stops at an eighth,
        // so the string stays short however long the typed text is.
        if (!inAlphabet(c) || code.size() > kCodeRandomChars) return std::nullopt;
        code += c;
    }
    if (code.size() == kCodeRandomChars) return code;
    // Seven characters make a code only when the first is a letter; seven starting with a digit
    // are refused.
    if (code.size() == kCodeRandomChars + 1 && isShardLetter(code[0])) return code;
    return std::nullopt;
}

std::string makeToken(std::span<const std::uint8_t, kTokenBytes> random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (std::uint8_t byte : random) {
        // The high half of the byte goes first, so 0x3f becomes "3f" and 16 bytes make 32
        // characters.
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

bool isToken(std::string_view text) {
    // Capital hex digits are refused, so a token has a single spelling and can be compared as
    // plain text.
    return text.size() == 2 * kTokenBytes && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// ---- Requests -------------------------------------------------------------------------------

std::string writeRequest(const Request& request) {
    // The operators declared here would hide those inherited from PingPongWords, so the using line
    // is needed for Ping and Pong. std::visit needs an overload for every alternative: a message
    // added to Request without one does not compile.
    struct : PingPongWords {
        using PingPongWords::operator();
        std::string operator()(const Open&) const { return "open"; }
        std::string operator()(const Join& j) const { return "join " + j.code; }
        std::string operator()(const LetGo&) const { return "letgo"; }
        std::string operator()(const Bye&) const { return "bye"; }
        std::string operator()(const Rejoin& r) const { return "rejoin " + r.code + " " + r.token; }
        std::string operator()(const Watch& w) const { return "watch " + w.code; }
    } write;
    return std::visit(write, request);
}

std::optional<Request> readRequest(std::string_view text) {
    const auto words = wordsOf(text);
    if (!words) return std::nullopt;
    // There is at least one word here, since wordsOf() refuses empty text.
    const std::string_view verb = (*words)[0];
    const std::size_t count = words->size();
    if (count == 1 && verb == "open") return Open{};
    if (count == 1 && verb == "letgo") return LetGo{};
    if (count == 1 && verb == "bye") return Bye{};
    if (count == 2 && verb == "join" && isCode((*words)[1])) return Join{std::string((*words)[1])};
    if (count == 2 && verb == "watch" && isCode((*words)[1])) return Watch{std::string((*words)[1])};
    if (count == 3 && verb == "rejoin" && isCode((*words)[1]) && isToken((*words)[2]))
        return Rejoin{std::string((*words)[1]), std::string((*words)[2])};
    if (count == 2 && (verb == "ping" || verb == "pong")) return readPingOrPong<Request>(verb, (*words)[1]);
    return std::nullopt;
}

// ---- Notices --------------------------------------------------------------------------------

std::string writeNotice(const Notice& notice) {
    struct : PingPongWords {
        using PingPongWords::operator();
        std::string operator()(const Opened& o) const { return "room " + o.code + " " + o.token; }
        std::string operator()(const Seated& s) const { return "seat " + s.token; }
        std::string operator()(const Paired&) const { return "paired"; }
        std::string operator()(const Parted&) const { return "parted"; }
        std::string operator()(const Rejoined& r) const { return "rejoined " + std::to_string(r.seat); }
        std::string operator()(const Watching& w) const { return "watching " + w.code; }
        std::string operator()(const Live&) const { return "live"; }
        std::string operator()(const Away& a) const { return "away " + std::to_string(a.seconds); }
        std::string operator()(const Back&) const { return "back"; }
        std::string operator()(const Watchers& w) const { return "watchers " + std::to_string(w.count); }
        std::string operator()(const Ended&) const { return "ended"; }
        std::string operator()(const Refused& r) const {
            // The enum's value is the index into the word table.
            std::string text = "refused " + std::string(kRefusalWords[std::size_t(r.why)]);
            // The code is written whenever it is set, but readNotice() accepts it only for the
            // reasons in namesRoom(). Whoever fills a Refused must set it for those and leave it
            // empty for the rest, or the other side reads nothing.
            return r.code.empty() ? text : text + " " + r.code;
        }
    } write;
    return std::visit(write, notice);
}

std::optional<Notice> readNotice(std::string_view text) {
    const auto words = wordsOf(text);
    if (!words) return std::nullopt;
    const auto& w = *words;
    const std::string_view verb = w[0];
    if (w.size() == 3 && verb == "room" && isCode(w[1]) && isToken(w[2]))
        return Opened{std::string(w[1]), std::string(w[2])};
    if (w.size() == 2 && verb == "seat" && isToken(w[1])) return Seated{std::string(w[1])};
    if (w.size() == 1 && verb == "paired") return Paired{};
    if (w.size() == 1 && verb == "parted") return Parted{};
    // Only the two seats are accepted, so taking '0' from the single digit gives 1 or 2.
    if (w.size() == 2 && verb == "rejoined" && (w[1] == "1" || w[1] == "2")) return Rejoined{w[1][0] - '0'};
    if (w.size() == 2 && verb == "watching" && isCode(w[1])) return Watching{std::string(w[1])};
    if (w.size() == 1 && verb == "live") return Live{};
    if (w.size() == 1 && verb == "back") return Back{};
    if (w.size() == 1 && verb == "ended") return Ended{};
    if (w.size() == 2 && (verb == "away" || verb == "watchers")) {
        const auto n = numberOf(w[1]);
        if (!n) return std::nullopt;
        if (verb == "away") return Away{*n};
        return Watchers{*n};
    }
    if ((w.size() == 2 || w.size() == 3) && verb == "refused") {
        const auto* word = std::find(std::begin(kRefusalWords), std::end(kRefusalWords), w[1]);
        if (word == std::end(kRefusalWords)) return std::nullopt;
        // The position in the table is the reason: "late" is at index 6, which is Refusal::Late.
        const auto why = Refusal(word - std::begin(kRefusalWords));
        const bool named = namesRoom(why);
        // A code must be there exactly when the reason names a room: "refused full" alone and
        // "refused tries ABC123" both give nothing. The order of the tests also keeps w[2] from
        // being read when there are only two words.
        if (named != (w.size() == 3) || (named && !isCode(w[2]))) return std::nullopt;
        return Refused{why, named ? std::string(w[2]) : std::string()};
    }
    if (w.size() == 2 && (verb == "ping" || verb == "pong")) return readPingOrPong<Notice>(verb, w[1]);
    return std::nullopt;
}

std::string describe(const Refused& refused, const std::string& server) {
    // There is no default case, so a compiler can warn when a new reason has no text; the return
    // after the switch serves values outside the enum.
    switch (refused.why) {
    case Refusal::Full: return "room " + refused.code + " is full";
    case Refusal::Unknown: return "there is no room " + refused.code + " on " + server;
    case Refusal::Tries: return "too many tries: wrong room codes came from this address; wait a minute";
    case Refusal::Busy: return "the room server " + server + " has no room for more players now; try again later";
    case Refusal::Shutdown: return "the server is shutting down";
    case Refusal::Expired: return "no one joined room " + refused.code + " in time, and it closed: open a new room";
    case Refusal::Late:
        return "the seat in room " + refused.code + " was held for a while, and given up: open a new room";
    case Refusal::Long:
        return "room " + refused.code +
               " has played longer than the server keeps: it can no longer be rejoined or watched";
    case Refusal::Crowded: return "room " + refused.code + " has as many watchers as it takes; try again later";
    case Refusal::Behind: return "the watcher fell too far behind the match and was let go";
    case Refusal::Watcher: return "a watcher does not play: it sent a game message and was let go";
    }
    return "the room server refused";
}

// ---- Addresses ------------------------------------------------------------------------------

std::string ServerAddress::url() const {
    // A host with a colon is an IPv6 address. It is stored without brackets, and they go back on
    // here so that the port's colon can be told from the address's own.
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(secure ? "wss://" : "ws://") + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) +
           path;
}

std::string ServerAddress::target(const std::string& code) const {
    // The code goes in unescaped, which suits codes from makeCode() or readCode(): they hold only
    // digits and capital letters.
    return code.empty() ? path : path + "?room=" + code;
}

// Works inwards from the ends: outer spaces, scheme, path, then host and port. The first thing
// wrong ends the reading; `why` may be null, and is left untouched on success.
std::optional<ServerAddress> readServerAddress(std::string_view url, std::string* why) {
    auto wrong = [why](const std::string& what) -> std::optional<ServerAddress> {
        if (why) *why = what;
        return std::nullopt;
    };
    // An address pasted or typed often comes with a space at either end.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!url.empty() && space(url.front())) url.remove_prefix(1);
    while (!url.empty() && space(url.back())) url.remove_suffix(1);
    // The scheme, in any case.
    auto scheme = [&url](std::string_view name) {
        // Only the address's side is lowered, so the name passed in must be in lower case.
        return url.size() >= name.size() && std::equal(name.begin(), name.end(), url.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    };
    ServerAddress address;
    if (scheme("wss://")) {
        address.secure = true;
        url.remove_prefix(6);
    } else if (scheme("ws://")) {
        url.remove_prefix(5);
    } else if (scheme("http://") || scheme("https://")) {
        // The page's address given for the server's: the same place, in the WebSocket's scheme.
        const bool secure = scheme("https://");
        const std::string rest(url.substr(secure ? 8 : 7));
        return wrong(std::string("a room server's address begins with ws:// or wss://: for the site ") +
                     (secure ? "https://" : "http://") + rest + ", write " + (secure ? "wss://" : "ws://") + rest);
    } else {
        return wrong("a room server's address begins with ws:// or wss://");
    }
    const std::size_t slash = url.find('/');
    std::string_view authority = url.substr(0, slash);
    if (slash != std::string_view::npos) {
        const std::string_view path = url.substr(slash);
        const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/-._~").find(c) != std::string_view::npos;
        });
        // Neither '?' nor '#' passes, so target() can add its own query after any path accepted
        // here.
        if (!plain || path.size() > 200) return wrong("the path of a room server's address is letters, digits and / - . _ ~");
        // A lone "/" counts as no path and leaves the default in place.
        if (path.size() > 1) address.path = std::string(path);
    }
    std::string_view portText;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return wrong("an IPv6 address is written in brackets: ws://[::1]:8000");
        address.host = std::string(authority.substr(1, close - 1));
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return wrong("a port follows the host after a colon");
        if (!after.empty()) portText = after.substr(1);
    } else {
        // The last colon is taken, so an IPv6 address without brackets leaves colons in the host,
        // and the check below refuses it.
        const std::size_t colon = authority.rfind(':');
        address.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
        const bool plain = std::all_of(address.host.begin(), address.host.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        });
        if (!plain) return wrong("the host of a room server's address is a name or an address");
    }
    // The character check above passes an empty host, so emptiness is caught here, for the
    // bracketed form as well.
    if (address.host.empty() || address.host.size() > 253) return wrong("a room server's address names its host");
    // The usual port of the scheme stands when none is given, also when the address ends in a bare
    // colon.
    address.port = address.secure ? 443 : 80;
    if (!portText.empty()) {
        const auto port = numberOf(portText);
        // numberOf() has already refused signs, leading zeros and stray characters, so "080" fails
        // here as well as 0 and 65536.
        if (!port || *port < 1 || *port > 65535) return wrong("a port is a number from 1 to 65535");
        address.port = int(*port);
    }
    return address;
}

}  // namespace rooms
