#pragma once
// One player's WebSocket: reads its messages (no larger than the limit, no faster than its
// bucket allows) for the server, and writes what the server sends it in order, letting the
// player go when too much waits for it.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "server/limits.h"
#include "server/server.h"

namespace server {

namespace websocket = beast::websocket;

class PlayerConnection : public std::enable_shared_from_this<PlayerConnection> {
public:
    PlayerConnection(Server& server, ConnectionId id, beast::tcp_stream stream, std::string address, Time now);
    void start(UpgradeRequest request);
    void send(std::shared_ptr<const std::string> message, bool binary);
    // What may wait to be written before the reader counts as too slow; a watcher that is is
    // told and let go (through the server), where a player's socket is closed at once.
    void allowBacklog(std::size_t bytes, bool watcher);
    // Closes after what waits is written, with the close frame's code and reason.
    void end(websocket::close_code code, std::string_view reason, Time now);
    // Closes the socket at once: nothing more is written.
    void drop();
    // A WebSocket ping, which the player's socket answers by itself while his program runs
    // (one at a time; none while closing).
    void ping();

    Time since() const { return since_; }
    Time lastHeard() const { return lastHeard_; }
    // Since when it is being closed, if it is.
    std::optional<Time> endingSince() const { return endingSince_; }

private:
    struct Outgoing {
        std::shared_ptr<const std::string> message;
        bool binary;
    };
    void read();
    void write();
    // A message or a control frame came: false when it is not to be read (too fast, or closing).
    bool heard();

    Server& server_;
    ConnectionId id_;
    std::string address_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    TokenBucket bucket_;
    Time since_, lastHeard_;
    std::deque<Outgoing> waiting_;
    std::size_t backlog_ = 0, mostBacklog_;
    bool watcher_ = false, behind_ = false;
    bool open_ = false, writing_ = false, pinging_ = false, dropped_ = false, gone_ = false, closeSent_ = false, tooFast_ = false;
    std::optional<websocket::close_reason> closing_;
    std::optional<Time> endingSince_;
};

}  // namespace server
