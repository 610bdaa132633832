// blixo-rooms: the room server. Reads its options, listens, says where, and serves until
// SIGTERM or SIGINT, after which it tells every player it is shutting down and exits 0.
#include <sys/resource.h>

#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <iostream>

#include "server/server.h"

namespace {

// As many sockets as the system lets this process have: two for every room.
void raiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

std::string urlOf(const server::tcp::endpoint& at) {
    // (Appended piece by piece: GCC 12 warns falsely of an overlap in "[" + a temporary.)
    std::string url = "http://";
    const bool v6 = at.address().is_v6();
    if (v6) url += '[';
    url += at.address().to_string();
    if (v6) url += ']';
    url += ':';
    url += std::to_string(at.port());
    return url;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    bool help = false;
    const auto options = server::readOptions(std::vector<std::string>(argv + 1, argv + argc), why, help);
    if (help) {
        std::cout << server::optionsHelp();
        return 0;
    }
    if (!options) {
        std::cerr << "blixo-rooms: " << why << "\n";
        return 2;
    }
    raiseFileLimit();
    // A reader of its output that went away is no reason to stop serving.
    std::signal(SIGPIPE, SIG_IGN);
    boost::asio::io_context io;
    std::optional<server::Server> rooms;
    try {
        rooms.emplace(io, *options);
    } catch (const boost::system::system_error& error) {
        std::cerr << "blixo-rooms: cannot listen on " << options->listen << " port " << options->port << ": "
                  << error.code().message() << " (choose another --port or --listen)\n";
        return 1;
    }
    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](boost::system::error_code error, int) {
        if (!error) rooms->shutdown();
    });
    rooms->start();
    std::cout << "blixo-rooms: listening on " << urlOf(rooms->endpoint()) << std::endl;
    io.run();
    return 0;
}
