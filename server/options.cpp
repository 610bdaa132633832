/*
 * Turns the command line into an Options value by way of one table, in which each option has its
 * name, its help and a function that checks the text and stores it. Reading looks an argument up
 * by name and lets the entry write into the result; the help text and the error messages are made
 * from the same entries, so an option added to the table is parsed, explained and reported without
 * further code. Reading stops at the first argument that is wrong and gives back no options then.
 */
#include "server/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>

#include "rooms/limits.h"
#include "rooms/protocol.h"

namespace server {

namespace {

// The whole text must be the number: "80x" stops before the end and is refused, as are an empty
// text, a leading space or plus sign, and a value too large for long long. Both bounds are allowed
// values.
std::optional<long long> numberOf(const std::string& text, long long least, long long most) {
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < least || n > most)
        return std::nullopt;
    return n;
}

// An IPv4 or IPv6 address, as written by the system (no names: they are not looked up).
bool isAddress(const std::string& text) {
    in6_addr six{};
    in_addr four{};
    return inet_pton(AF_INET, text.c_str(), &four) == 1 || inet_pton(AF_INET6, text.c_str(), &six) == 1;
}

struct Option {
    std::string name;
    std::string value;  // how the help names it
    std::string help;
    // Reads the value into the options: false when it is not one.
    std::function<bool(Options&, const std::string&)> read;
};

// A limit of the table: a whole number within its bounds, given to `set`; its help says the
// default.
Option limit(const rooms::Limit& limit, std::function<void(Options&, long long)> set) {
    std::string help = std::string(limit.what) + "; " + std::to_string(limit.byDefault);
    if (!limit.note.empty()) help.append(" ").append(limit.note);
    return {std::string(limit.option), std::string(limit.value), help,
            [&limit, set](Options& o, const std::string& v) {
                // The function keeps a reference to the Limit and lives in a static table, so a
                // Limit given here must last as long as the program; a temporary would dangle.
                // `set` is copied and has no such need.
                const auto n = numberOf(v, limit.least, limit.most);
                if (n) set(o, *n);
                return bool(n);
            }};
}

const std::vector<Option>& options() {
    using namespace rooms::limits;
    // The defaults shown in the help come from a plain Options, so they follow the initializers in
    // the struct.
    static const Options defaults;
    // Built on the first call and not changed afterwards, so readOptions can hold a pointer to an
    // entry while it works.
    static const std::vector<Option> all = {
        {"port", "PORT", "the TCP port (0: a free one); " + std::to_string(defaults.port) + " unless given",
         [](Options& o, const std::string& v) {
             const auto n = numberOf(v, 0, 65535);
             if (n) o.port = int(*n);
             return bool(n);
         }},
        {"listen", "ADDR", "the address to listen on; " + defaults.listen + " unless given (0.0.0.0 or :: for every one)",
         [](Options& o, const std::string& v) {
             // The value is stored before it is checked. That does no harm, because on false
             // readOptions throws away the whole result.
             o.listen = v;
             return isAddress(v);
         }},
        {"site", "DIR", "the folder served at / (the page); none unless given",
         [](Options& o, const std::string& v) {
             o.site = v;
             // With an error code to fill, is_directory answers false for a path it cannot look
             // at, where the other overload would throw.
             std::error_code error;
             return std::filesystem::is_directory(v, error);
         }},
        {"shard", "X", "the letter every room code of this server begins with",
         [](Options& o, const std::string& v) {
             if (v.size() != 1 || !rooms::isShardLetter(v[0])) return false;
             o.shard = v[0];
             return true;
         }},
        {"origin", "URL", "a site whose pages may play (repeatable); any site unless given",
         [](Options& o, const std::string& v) {
             // Repeatable options append to their list; for the others a later argument overwrites
             // an earlier one.
             o.origins.push_back(v);
             return v.starts_with("http://") || v.starts_with("https://");
         }},
        {"trusted-proxy", "ADDR", "a proxy whose X-Real-IP header names the player's address (repeatable)",
         [](Options& o, const std::string& v) {
             o.trustedProxies.push_back(v);
             return isAddress(v);
         }},
        limit(kMaxMessage, [](Options& o, long long n) { o.maxMessage = std::size_t(n); }),
        limit(kRate, [](Options& o, long long n) { o.messagesPerSecond = double(n); }),
        limit(kBurst, [](Options& o, long long n) { o.burst = double(n); }),
        limit(kGreetingMs, [](Options& o, long long n) { o.greeting = std::chrono::milliseconds(n); }),
        limit(kSilenceMs, [](Options& o, long long n) { o.silence = std::chrono::milliseconds(n); }),
        limit(kBacklog, [](Options& o, long long n) { o.maxBacklog = std::size_t(n); }),
        limit(kLogBytes, [](Options& o, long long n) { o.table.logBytes = std::size_t(n); }),
        limit(kRejoinWait, [](Options& o, long long n) { o.table.rejoinWait = std::chrono::seconds(n); }),
        limit(kWatchers, [](Options& o, long long n) { o.table.watchers = std::size_t(n); }),
        limit(kWatcherBacklog, [](Options& o, long long n) { o.watcherBacklog = std::size_t(n); }),
        limit(kRoomExpiryMs, [](Options& o, long long n) { o.table.roomExpiry = std::chrono::milliseconds(n); }),
        limit(kRoomsPerAddress, [](Options& o, long long n) { o.table.roomsPerAddress = std::size_t(n); }),
        limit(kConnectionsPerAddress, [](Options& o, long long n) { o.table.connectionsPerAddress = std::size_t(n); }),
        limit(kTriesPerMinute, [](Options& o, long long n) { o.table.wrongCodesPerMinute = std::size_t(n); }),
        limit(kMaxRooms, [](Options& o, long long n) { o.table.rooms = std::size_t(n); }),
        limit(kMaxConnections, [](Options& o, long long n) { o.table.connections = std::size_t(n); }),
    };
    return all;
}

}  // namespace

std::string optionsHelp() {
    std::string text =
        "usage: blixo-rooms [--port=PORT] [--listen=ADDR] [--site=DIR] [--shard=X] [limits...]\n"
        "The room server: pairs two players by a room code and passes each one's messages to the other\n"
        "(WebSocket at /rooms), keeps their match for a player who comes back and for watchers, and serves\n"
        "the page's folder at /.\n\n";
    for (const Option& option : options()) {
        std::string left = std::string("  --") + option.name + "=" + option.value;
        // Pads the left column to 32 characters, or to two spaces past a longer entry: "
        // --port=PORT" has 13 characters and gets 19 spaces.
        left.resize(std::max<std::size_t>(left.size() + 2, 32), ' ');
        text += left + option.help + "\n";
    }
    return text + "  --help                        this text\n";
}

std::optional<Options> readOptions(const std::vector<std::string>& args, std::string& why, bool& help) {
    Options result;
    help = false;
    for (const std::string& arg : args) {
        // Help ends the reading at once, so wrong arguments after it go unnoticed, while one
        // before it has already been reported. The result is not empty here, so a caller must look
        // at `help` before using the options.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return result;
        }
        const std::size_t equals = arg.find('=');
        // Split at the first equals sign, so a value may contain others. Without one, find gives
        // npos and the name is the whole argument.
        const std::string name = arg.substr(0, equals);
        const Option* option = nullptr;
        for (const Option& o : options())
            if (name == std::string("--") + o.name) option = &o;
        if (!option) {
            why = "unknown option " + name + " (see --help)";
            return std::nullopt;
        }
        // The test for npos must come first: npos + 1 wraps to 0, and the whole argument would be
        // read as the value.
        if (equals == std::string::npos || !option->read(result, arg.substr(equals + 1))) {
            why = name + " takes " + option->value + ": " + option->help;
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace server
