#include "server/player_connection.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

namespace server {

PlayerConnection::PlayerConnection(Server& server, ConnectionId id, beast::tcp_stream stream, std::string address,
                                   Time now)
    : server_(server),
      id_(id),
      address_(std::move(address)),
      ws_(std::move(stream)),
      bucket_(server.options().messagesPerSecond, server.options().burst, now),
      since_(now),
      lastHeard_(now),
      mostBacklog_(server.options().maxBacklog) {}

void PlayerConnection::start(UpgradeRequest request) {
    // The WebSocket keeps its own time for its opening and closing handshakes; the server
    // sweeps for the rest (greeting, silence).
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(2);
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    ws_.set_option(timeout);
    // Larger messages are refused from their header, before any of them is buffered.
    ws_.read_message_max(server_.options().maxMessage);
    ws_.auto_fragment(false);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "blixo-rooms"); }));
    // Pings and pongs of the WebSocket itself count as messages too (Beast answers a ping on its
    // own); what they lead to is done after the read that met them, outside the stream.
    ws_.control_callback([this](websocket::frame_type kind, std::string_view) {
        if (kind != websocket::frame_type::close) heard();
    });
    ws_.async_accept(request, [self = shared_from_this()](boost::system::error_code error) {
        if (error) return self->server_.gone(self->id_);
        self->open_ = true;
        self->server_.accepted(self->id_, self->address_);
        self->read();
    });
}

void PlayerConnection::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](boost::system::error_code error, std::size_t) {
        if (error) {
            if (!self->gone_) self->server_.gone(self->id_);
            self->gone_ = true;
            return;
        }
        if (self->heard()) {
            if (self->ws_.got_text()) {
                self->server_.heardText(self->id_, beast::buffers_to_string(self->buffer_.data()));
            } else {
                self->server_.heardBinary(
                    self->id_, std::make_shared<const std::string>(beast::buffers_to_string(self->buffer_.data())));
            }
        }
        self->buffer_.consume(self->buffer_.size());
        self->read();
    });
}

bool PlayerConnection::heard() {
    const Time now = Clock::now();
    lastHeard_ = now;
    if (endingSince_ || tooFast_) return false;
    if (bucket_.take(now)) return true;
    tooFast_ = true;  // nothing more of it is read
    asio::post(ws_.get_executor(),
               [self = shared_from_this()] { self->server_.fault(self->id_, "too many messages"); });
    return false;
}

void PlayerConnection::send(std::shared_ptr<const std::string> message, bool binary) {
    if (dropped_ || closing_ || (behind_ && binary)) return;
    if (backlog_ + message->size() > mostBacklog_) {
        if (!watcher_) return drop();
        // What waits is of no use to it any more, only its refusal (the one being written
        // goes on); the players are never held up for it.
        behind_ = true;
        if (writing_)
            waiting_.erase(waiting_.begin() + 1, waiting_.end());
        else
            waiting_.clear();
        backlog_ = waiting_.empty() ? 0 : waiting_.front().message->size();
        asio::post(ws_.get_executor(), [self = shared_from_this()] { self->server_.behind(self->id_); });
        if (binary) return;
    }
    backlog_ += message->size();
    waiting_.push_back({std::move(message), binary});
    if (!writing_) write();
}

void PlayerConnection::allowBacklog(std::size_t bytes, bool watcher) {
    mostBacklog_ = std::max(mostBacklog_, bytes);
    watcher_ = watcher;
}

void PlayerConnection::end(websocket::close_code code, std::string_view reason, Time now) {
    if (dropped_ || closing_) return;
    if (!open_) return drop();  // its opening handshake is not done: no close frame to send
    // A close frame's reason holds 123 bytes.
    closing_ = websocket::close_reason(code, reason.substr(0, 123));
    endingSince_ = now;
    if (!writing_) write();
}

void PlayerConnection::drop() {
    if (dropped_) return;
    dropped_ = true;
    if (!endingSince_) endingSince_ = Clock::now();
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
}

void PlayerConnection::ping() {
    if (!open_ || dropped_ || closing_ || pinging_) return;
    pinging_ = true;
    ws_.async_ping({}, [self = shared_from_this()](boost::system::error_code) { self->pinging_ = false; });
}

void PlayerConnection::write() {
    if (dropped_) return;
    if (waiting_.empty()) {
        if (!closing_ || closeSent_) return;
        closeSent_ = true;
        writing_ = true;
        ws_.async_close(*closing_, [self = shared_from_this()](boost::system::error_code) { self->writing_ = false; });
        return;
    }
    writing_ = true;
    ws_.binary(waiting_.front().binary);
    ws_.async_write(asio::buffer(*waiting_.front().message),
                    [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                        self->writing_ = false;
                        if (error) return self->drop();
                        self->backlog_ -= self->waiting_.front().message->size();
                        self->waiting_.pop_front();
                        self->write();
                    });
}

}  // namespace server
