#pragma once
// A connection to a server that carries whole messages, text or binary, in order: a WebSocket.
// The network backend (the desktop's, over TLS where asked) and the page's provide it; the room
// server's link speaks through it.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class MessageSocket {
public:
    virtual ~MessageSocket() = default;

    struct Message {
        enum class Kind { Nothing, Text, Binary, Closed } kind = Kind::Nothing;
        std::string bytes;
    };
    // Sends a text or binary message; nothing once the socket is closed.
    virtual void send(Message::Kind kind, std::string_view bytes) = 0;
    // What arrived while waiting up to `ms`: a message, the socket closed, or nothing.
    virtual Message receive(int ms) = 0;
    // Why the socket closed, in one line for the player, or "" while it is open.
    virtual std::string closedWhy() const = 0;
    // Closes the socket once what was sent has left (two seconds at most).
    virtual void close() = 0;
    // Waits `ms` and takes nothing in meanwhile (the link keeping its pace, or waiting on a
    // server that is gone); in the page the browser runs meanwhile.
    virtual void pause(int ms) = 0;
    // Bytes sent and received, the protocol's own framing included.
    virtual std::uint64_t bytesSent() const = 0;
    virtual std::uint64_t bytesReceived() const = 0;
};

}  // namespace platform
