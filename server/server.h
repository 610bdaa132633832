#pragma once
// The room server on one io_context: it accepts connections, reads their HTTP requests (the
// page's files, or the upgrade of a player's WebSocket at /rooms), keeps the room table, passes
// what it decides to the players' connections, and sweeps them for their time limits. One
// thread, no locks: every handler runs on the io_context's thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/options.h"
#include "server/room_table.h"

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using UpgradeRequest = http::request<http::empty_body>;

class PlayerConnection;
class HttpSession;

class Server final : public RoomTable::Listener {
public:
    // Listens at once; throws boost::system::system_error when the address cannot be had.
    Server(asio::io_context& io, Options options);
    ~Server() override;
    tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }
    void start();
    // Tells every player the server is shutting down, closes every connection, and lets the
    // io_context run out of work (a second or two at most).
    void shutdown();

    const Options& options() const { return options_; }
    bool shuttingDown() const { return shuttingDown_; }

    // From an HTTP session: a player's connection upgraded at /rooms, from `address`.
    void welcome(beast::tcp_stream stream, UpgradeRequest request, std::string address);
    // From the players' connections.
    void accepted(ConnectionId id, const std::string& address);
    void heardText(ConnectionId id, std::string_view text);
    void heardBinary(ConnectionId id, std::shared_ptr<const std::string> message);
    // The connection breaks a rule of the server's own (too fast, out of place): it is ended.
    void fault(ConnectionId id, std::string_view reason);
    // A watcher's connection has more waiting for it than it may: it is let go.
    void behind(ConnectionId id);
    void gone(ConnectionId id);
    void sessionOpened(HttpSession* session, const std::string& peer);
    void sessionClosed(HttpSession* session);

private:
    // RoomTable::Listener
    void deliver(ConnectionId to, const rooms::Notice& notice) override;
    void relay(ConnectionId to, std::shared_ptr<const std::string> message) override;
    void catchingUp(ConnectionId who, std::size_t logBytes, bool watcher) override;
    void end(ConnectionId who, Ending how, std::string_view reason) override;
    void roomOpened(const std::string& code) override;
    void roomClosed(const std::string& code) override;

    void accept();
    void sweep();
    void finishIfEmpty();

    asio::io_context& io_;
    Options options_;
    tcp::acceptor acceptor_;
    asio::steady_timer sweeper_, pause_, lastCall_;
    RoomTable table_;
    ConnectionId nextId_ = 1;
    std::unordered_map<ConnectionId, std::shared_ptr<PlayerConnection>> players_;
    // The HTTP sessions with their peers' addresses, and how many each address has: a peer
    // (but a trusted proxy) holds no more of them than it may hold players' connections.
    std::unordered_map<HttpSession*, std::string> sessions_;
    std::unordered_map<std::string, std::size_t> sessionsFrom_;
    bool shuttingDown_ = false;
};

}  // namespace server
