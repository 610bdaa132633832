#include "server/options.h"

#include <arpa/inet.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>

#include "rooms/protocol.h"

namespace server {

namespace {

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
    const char* name;
    const char* value;  // how the help names it
    const char* help;
    // Reads the value into the options: false when it is not one.
    std::function<bool(Options&, const std::string&)> read;
};

// A whole number within [least, most] into a field of the options.
template <typename Field>
std::function<bool(Options&, const std::string&)> count(Field Options::*field, long long least, long long most) {
    return [=](Options& o, const std::string& v) {
        const auto n = numberOf(v, least, most);
        if (n) o.*field = Field(*n);
        return bool(n);
    };
}
std::function<bool(Options&, const std::string&)> tableCount(std::size_t TableLimits::*field, long long least) {
    return [=](Options& o, const std::string& v) {
        const auto n = numberOf(v, least, 1'000'000);
        if (n) o.table.*field = std::size_t(*n);
        return bool(n);
    };
}
std::function<bool(Options&, const std::string&)> millis(std::chrono::milliseconds Options::*field) {
    return [=](Options& o, const std::string& v) {
        const auto n = numberOf(v, 1, 24LL * 3600 * 1000);
        if (n) o.*field = std::chrono::milliseconds(*n);
        return bool(n);
    };
}

const std::vector<Option>& options() {
    static const std::vector<Option> all = {
        {"port", "PORT", "the TCP port (0: a free one); 8000 unless given", count(&Options::port, 0, 65535)},
        {"listen", "ADDR", "the address to listen on; 127.0.0.1 unless given (0.0.0.0 or :: for every one)",
         [](Options& o, const std::string& v) {
             o.listen = v;
             return isAddress(v);
         }},
        {"site", "DIR", "the folder served at / (the page); none unless given",
         [](Options& o, const std::string& v) {
             o.site = v;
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
             o.origins.push_back(v);
             return v.starts_with("http://") || v.starts_with("https://");
         }},
        {"trusted-proxy", "ADDR", "a proxy whose X-Real-IP header names the player's address (repeatable)",
         [](Options& o, const std::string& v) {
             o.trustedProxies.push_back(v);
             return isAddress(v);
         }},
        {"max-message", "BYTES", "the largest message a player may send; 1024",
         count(&Options::maxMessage, 16, 1 << 20)},
        {"rate", "N", "messages a second a player may send, on average; 100",
         count(&Options::messagesPerSecond, 1, 1'000'000)},
        {"burst", "N", "messages a player may send at once; 200", count(&Options::burst, 1, 1'000'000)},
        {"greeting-ms", "MS", "time a connection has to open or join a room; 5000", millis(&Options::greeting)},
        {"silence-ms", "MS", "time a player may stay silent; 30000", millis(&Options::silence)},
        {"backlog", "BYTES", "bytes that may wait for a slow reader before it is let go; 65536",
         count(&Options::maxBacklog, 1024, 1 << 26)},
        {"log-bytes", "BYTES",
         "a room's log of its match, at most; 1048576 (past it, no rejoining or watching)",
         [](Options& o, const std::string& v) {
             const auto n = numberOf(v, 1024, 1LL << 30);
             if (n) o.table.logBytes = std::size_t(*n);
             return bool(n);
         }},
        {"rejoin-wait", "SECONDS", "time a dropped player's seat is held for him to take it back; 60",
         [](Options& o, const std::string& v) {
             const auto n = numberOf(v, 1, 24LL * 3600);
             if (n) o.table.rejoinWait = std::chrono::seconds(*n);
             return bool(n);
         }},
        {"watchers", "N", "watchers a room takes at once; 32", tableCount(&TableLimits::watchers, 0)},
        {"watcher-backlog", "BYTES",
         "bytes that may wait for a watcher before it is let go; 1048576 (or log and backlog)",
         count(&Options::watcherBacklog, 1024, 1LL << 30)},
        {"room-expiry-ms", "MS", "time a host waits for a guest before the room closes; 600000",
         [](Options& o, const std::string& v) {
             const auto n = numberOf(v, 1, 24LL * 3600 * 1000);
             if (n) o.table.roomExpiry = std::chrono::milliseconds(*n);
             return bool(n);
         }},
        {"rooms-per-address", "N", "rooms one address may hold at once; 16",
         tableCount(&TableLimits::roomsPerAddress, 1)},
        {"connections-per-address", "N", "connections one address may hold at once; 32",
         tableCount(&TableLimits::connectionsPerAddress, 1)},
        {"tries-per-minute", "N", "wrong room codes one address may try a minute; 20",
         tableCount(&TableLimits::wrongCodesPerMinute, 1)},
        {"max-rooms", "N", "rooms on the whole server; 10000", tableCount(&TableLimits::rooms, 1)},
        {"max-connections", "N", "connections on the whole server; 20000", tableCount(&TableLimits::connections, 1)},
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
        left.resize(std::max<std::size_t>(left.size() + 2, 32), ' ');
        text += left + option.help + "\n";
    }
    return text + "  --help                        this text\n";
}

std::optional<Options> readOptions(const std::vector<std::string>& args, std::string& why, bool& help) {
    Options result;
    help = false;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            help = true;
            return result;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* option = nullptr;
        for (const Option& o : options())
            if (name == std::string("--") + o.name) option = &o;
        if (!option) {
            why = "unknown option " + name + " (see --help)";
            return std::nullopt;
        }
        if (equals == std::string::npos || !option->read(result, arg.substr(equals + 1))) {
            why = name + " takes " + option->value + ": " + option->help;
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace server
