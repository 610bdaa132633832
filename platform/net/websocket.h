#pragma once
// A WebSocket to a server, plain (ws://) or over TLS (wss://), as a message socket. Every wait
// runs the connection's own I/O on the calling thread for as long as it is given: no thread of
// its own, no busy loop.
//
// TLS takes the system's certificate store (SSL_CERT_FILE names another), sends the server's
// name and checks the certificate against it; a certificate refused stops the connection with
// the reason, never a fall back to plain text.
#include <chrono>
#include <memory>
#include <string>

#include "platform/message_socket.h"
#include "platform/net_error.h"

namespace platform::net {

// Where the server is, and how the player named it (for the lines that tell what went wrong).
struct WebSocketPlace {
    std::string host;  // a name, an IPv4 address, or an IPv6 address without its brackets
    int port = 0;
    bool secure = false;
    std::string target;  // the path and query asked for
    std::string name;    // ws://host:port/path, as the player wrote it
};

// The largest message taken in; a larger one closes the connection.
inline constexpr std::size_t kLargestMessage = 1024;

// Connects and upgrades within `timeout`; throws NetError with the line that says why not.
std::unique_ptr<MessageSocket> connectWebSocket(const WebSocketPlace& place, std::chrono::milliseconds timeout);

}  // namespace platform::net
