#pragma once
// A WebSocket of the page: the browser's own, whose frames the page's script queues until the
// game takes them. While the game waits for one it is paused (Asyncify) and the browser runs,
// so no loop spins; a frame that arrives ends the wait at once.
#include <cstdint>
#include <string>

#include "platform/message_socket.h"

namespace platform::web {

class WebSocket final : public MessageSocket {
public:
    // Starts connecting to `url` (ws:// or wss://); what is sent meanwhile leaves once the
    // connection is open. A connection that fails arrives as the socket closed, with why.
    explicit WebSocket(const std::string& url);
    ~WebSocket() override;

    void send(Message::Kind kind, std::string_view bytes) override;
    Message receive(int ms) override;
    std::string closedWhy() const override { return why_; }
    void close() override;
    void pause(int ms) override;
    std::uint64_t bytesSent() const override { return sent_; }
    std::uint64_t bytesReceived() const override { return received_; }

private:
    int number_;  // the page's number for the socket
    bool closed_ = false;
    std::string why_;
    std::uint64_t sent_ = 0, received_ = 0;
};

}  // namespace platform::web
