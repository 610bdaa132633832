#pragma once
// The room server's command line: where it listens, what it serves, and its limits, each with
// the default a server on the internet keeps.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "server/room_table.h"

namespace server {

struct Options {
    std::string listen = "127.0.0.1";
    int port = 8000;
    std::string site;  // the static folder served at /, or none
    std::optional<char> shard;
    TableLimits table;
    std::size_t maxMessage = 1024;  // bytes of one message
    double messagesPerSecond = 100;
    double burst = 200;
    std::chrono::milliseconds greeting{5000};  // to open or join a room
    std::chrono::milliseconds silence{30000};  // nothing heard from a player
    std::size_t maxBacklog = 64 * 1024;        // bytes waiting for a reader too slow to take them
    std::size_t watcherBacklog = 1 << 20;      // the same for a watcher (at least a log and a backlog)
    std::vector<std::string> origins;          // the sites whose pages may play; any when empty
    std::vector<std::string> trustedProxies;
};

// The options from the command line (without the program's name), or nothing with the one line
// that says what is wrong in `why`; `help` is set by --help.
std::optional<Options> readOptions(const std::vector<std::string>& args, std::string& why, bool& help);
std::string optionsHelp();

}  // namespace server
