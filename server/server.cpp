#include "server/server.h"

#include <poll.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "server/http_session.h"
#include "server/player_connection.h"

namespace server {

namespace {

// The system's secure random source; a failure there is no state to play on.
void secureRandom(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
        done += std::size_t(got);
    }
}

// Connections past the table's cap still get a socket, so that they can be told "busy"; past
// this many more, they are closed at once.
constexpr std::size_t kSocketsToSayBusy = 64;
constexpr auto kLastCall = std::chrono::milliseconds(1500);  // shutting down: then every socket goes
constexpr auto kClosingTime = std::chrono::seconds(2);       // a close the peer never answers
// A player of a match is pinged once he has been quiet a second (his socket answers while his
// program runs), and one that stays quiet so long is taken as dropped: his seat is held for him
// as for a connection that closed, and the other player is told at once rather than waiting.
constexpr auto kPingQuiet = std::chrono::seconds(1);
constexpr auto kSilentInMatch = std::chrono::seconds(3);

// A line on standard output, unless whoever reads it has fallen behind: a full pipe must not
// stop every room (a line that fits in a pipe's atomic write never blocks once it polls ready).
void say(std::string line) {
    line += '\n';
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    if (line.size() > PIPE_BUF || poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) return;
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace

Server::Server(asio::io_context& io, Options options)
    : io_(io),
      options_(std::move(options)),
      acceptor_(io),
      sweeper_(io),
      pause_(io),
      lastCall_(io),
      table_(options_.table, options_.shard, secureRandom, *this) {
    const tcp::endpoint at(asio::ip::make_address(options_.listen), static_cast<unsigned short>(options_.port));
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

Server::~Server() = default;

void Server::start() {
    accept();
    sweep();
}

void Server::accept() {
    acceptor_.async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (shuttingDown_ || error == asio::error::operation_aborted) return;
        if (error) {
            // Out of file descriptors, most likely: wait a little rather than spin.
            pause_.expires_after(std::chrono::milliseconds(100));
            pause_.async_wait([this](boost::system::error_code e) {
                if (!e) accept();
            });
            return;
        }
        boost::system::error_code unknown;
        const auto peer = socket.remote_endpoint(unknown);
        const std::string from = unknown ? "" : addressText(peer.address());
        const auto& proxies = options_.trustedProxies;
        const bool proxy = std::find(proxies.begin(), proxies.end(), from) != proxies.end();
        const auto held = sessionsFrom_.find(from);
        const bool tooMany =
            !proxy && held != sessionsFrom_.end() && held->second >= options_.table.connectionsPerAddress;
        if (!unknown && !tooMany &&
            players_.size() + sessions_.size() < options_.table.connections + kSocketsToSayBusy) {
            // Small kernel buffers: a player's traffic is small, and a reader that does not take
            // it shows at once in the backlog rather than in megabytes of the kernel's memory.
            boost::system::error_code ignored;
            socket.set_option(asio::socket_base::send_buffer_size(32 * 1024), ignored);
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<HttpSession>(*this, std::move(socket), from)->start();
        }
        accept();
    });
}

void Server::welcome(beast::tcp_stream stream, UpgradeRequest request, std::string address) {
    const ConnectionId id = nextId_++;
    auto player = std::make_shared<PlayerConnection>(*this, id, std::move(stream), std::move(address), Clock::now());
    players_.emplace(id, player);
    player->start(std::move(request));
}

void Server::accepted(ConnectionId id, const std::string& address) {
    if (shuttingDown_) {
        deliver(id, rooms::Refused{rooms::Refusal::Shutdown, ""});
        end(id, Ending::Refused, "shutting down");
        return;
    }
    table_.connect(id, address, Clock::now());
}

void Server::heardText(ConnectionId id, std::string_view text) {
    const auto request = rooms::readRequest(text);
    if (!request) return fault(id, "not a request of the room server");
    table_.request(id, *request, Clock::now());
}

void Server::heardBinary(ConnectionId id, std::shared_ptr<const std::string> message) {
    table_.play(id, std::move(message), Clock::now());
}

void Server::behind(ConnectionId id) { table_.behind(id, Clock::now()); }

void Server::fault(ConnectionId id, std::string_view reason) {
    table_.disconnect(id, Clock::now());
    end(id, Ending::Fault, reason);
}

void Server::gone(ConnectionId id) {
    table_.disconnect(id, Clock::now());
    players_.erase(id);
    finishIfEmpty();
}

void Server::sessionOpened(HttpSession* session, const std::string& peer) {
    sessions_.emplace(session, peer);
    ++sessionsFrom_[peer];
}

void Server::sessionClosed(HttpSession* session) {
    const auto found = sessions_.find(session);
    if (found == sessions_.end()) return;
    const auto from = sessionsFrom_.find(found->second);
    if (--from->second == 0) sessionsFrom_.erase(from);
    sessions_.erase(found);
    finishIfEmpty();
}

void Server::deliver(ConnectionId to, const rooms::Notice& notice) {
    const auto found = players_.find(to);
    if (found != players_.end())
        found->second->send(std::make_shared<const std::string>(rooms::writeNotice(notice)), false);
}

void Server::relay(ConnectionId to, std::shared_ptr<const std::string> message) {
    const auto found = players_.find(to);
    if (found != players_.end()) found->second->send(std::move(message), true);
}

void Server::catchingUp(ConnectionId who, std::size_t logBytes, bool watcher) {
    const auto found = players_.find(who);
    if (found == players_.end()) return;
    // A watcher may lag by a whole log and a player's backlog; a rejoining player by his log.
    const std::size_t most = watcher ? std::max(options_.watcherBacklog, options_.table.logBytes + options_.maxBacklog)
                                     : options_.maxBacklog + logBytes;
    found->second->allowBacklog(most, watcher);
}

void Server::end(ConnectionId who, Ending how, std::string_view reason) {
    const auto found = players_.find(who);
    if (found == players_.end()) return;
    const auto code = how == Ending::Fault ? websocket::close_code::policy_error
                      : shuttingDown_      ? websocket::close_code::going_away
                                           : websocket::close_code::normal;
    found->second->end(code, reason, Clock::now());
}

void Server::roomOpened(const std::string& code) { say("room " + code + " opened"); }

void Server::roomClosed(const std::string& code) { say("room " + code + " closed"); }

void Server::sweep() {
    const Time now = Clock::now();
    std::vector<std::pair<ConnectionId, const char*>> late;
    std::vector<std::shared_ptr<PlayerConnection>> stuck;
    for (const auto& [id, player] : players_) {
        if (const auto ending = player->endingSince()) {
            if (now - *ending >= kClosingTime) stuck.push_back(player);
        } else if (!table_.seated(id) && now - player->since() >= options_.greeting) {
            late.emplace_back(id, "no room opened or joined in time");
        } else if (table_.playing(id) && now - player->lastHeard() >= kSilentInMatch) {
            late.emplace_back(id, "silent too long");
        } else if (!table_.watching(id) && now - player->lastHeard() >= options_.silence) {
            // (A watcher need not say anything: it is let go when it stops reading.)
            late.emplace_back(id, "silent too long");
        } else if (table_.playing(id) && now - player->lastHeard() >= kPingQuiet) {
            player->ping();
        }
    }
    for (const auto& [id, reason] : late) fault(id, reason);
    for (const auto& player : stuck) player->drop();
    table_.sweep(now);
    // Often enough to keep the shortest limit to within a fifth of itself.
    // (A room's expiry is one of them: a short one is kept as closely as the others.)
    using std::chrono::duration_cast, std::chrono::milliseconds;
    const auto shortest = std::min({options_.greeting, options_.silence,
                                    duration_cast<milliseconds>(options_.table.rejoinWait),
                                    duration_cast<milliseconds>(options_.table.roomExpiry),
                                    duration_cast<milliseconds>(kSilentInMatch)});
    sweeper_.expires_after(std::clamp(shortest / 5, std::chrono::milliseconds(20), std::chrono::milliseconds(1000)));
    sweeper_.async_wait([this](boost::system::error_code error) {
        if (!error) sweep();
    });
}

void Server::shutdown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    pause_.cancel();
    table_.shutdown(Clock::now());
    // Upgrades not yet accepted are told in accepted(); plain HTTP sessions just close.
    std::vector<HttpSession*> open;
    for (const auto& entry : sessions_) open.push_back(entry.first);
    for (HttpSession* session : open) session->stop();
    lastCall_.expires_after(kLastCall);
    lastCall_.async_wait([this](boost::system::error_code error) {
        if (error) return;
        for (const auto& [id, player] : players_) player->drop();
        io_.stop();
    });
    finishIfEmpty();
}

void Server::finishIfEmpty() {
    if (!shuttingDown_ || !players_.empty() || !sessions_.empty()) return;
    sweeper_.cancel();
    lastCall_.cancel();
}

}  // namespace server
