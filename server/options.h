#pragma once
// The room server's command line: where it listens, what it serves, and its limits, each with
// the default a server on the internet keeps (from the table of limits in rooms/limits.h).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "rooms/limits.h"
#include "server/room_table.h"

namespace server {

struct Options {
    std::string listen = "127.0.0.1";
    int port = 8000;
    std::string site;  // the static folder served at /, or none
    std::optional<char> shard;
    TableLimits table;
    std::size_t maxMessage = std::size_t(rooms::limits::kMaxMessage.byDefault);  // bytes of one message
    double messagesPerSecond = double(rooms::limits::kRate.byDefault);
    double burst = double(rooms::limits::kBurst.byDefault);
    std::chrono::milliseconds greeting{rooms::limits::kGreetingMs.byDefault};  // to open or join a room
    std::chrono::milliseconds silence{rooms::limits::kSilenceMs.byDefault};    // nothing heard from a player
    // Bytes waiting for a reader too slow to take them; for a watcher (at least a log and a backlog).
    std::size_t maxBacklog = std::size_t(rooms::limits::kBacklog.byDefault);
    std::size_t watcherBacklog = std::size_t(rooms::limits::kWatcherBacklog.byDefault);
    std::vector<std::string> origins;  // the sites whose pages may play; any when empty
    std::vector<std::string> trustedProxies;
};

// The options from the command line (without the program's name), or nothing with the one line
// that says what is wrong in `why`; `help` is set by --help.
std::optional<Options> readOptions(const std::vector<std::string>& args, std::string& why, bool& help);
std::string optionsHelp();

}  // namespace server
