#pragma once
// How the desktop's programs (the window and the driver) reach the other machine: directly over
// ENet, or through a room server over a WebSocket. A connection to the room server is made
// aside, on a thread of its own, so that the window goes on (and Escape is heard) while a
// server that accepts and never answers takes the whole of its time.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/link.h"
#include "platform/message_socket.h"
#include "rooms/protocol.h"
#include "play/front.h"
#include "session/handshake.h"

// A host waiting for a guest on a UDP port (others who knock meanwhile are told the match is
// on), and a guest joining the host there.
std::unique_ptr<platform::Link> hostOnPort(int port);
std::unique_ptr<platform::Link> joinOnPort(const std::string& host, int port);
// This machine's addresses, for a host to tell his guest.
std::string localAddressList();

// A connection to the room server at the address that names the room `code` ("" opens one),
// made within 10 s; nothing when `keepWaiting` gave up first. Throws NetError (the line) when
// none can be made.
std::unique_ptr<platform::MessageSocket> connectToRooms(const rooms::ServerAddress& server, const std::string& code,
                                                        const session::KeepWaiting& keepWaiting);
// New connections to the same place, for a link taking its seat back: each call takes one that
// is up, or starts a try (2 s at most) and gives nothing meanwhile.
std::function<std::unique_ptr<platform::MessageSocket>()> reconnectToRooms(const rooms::ServerAddress& server,
                                                                           const std::string& code);

// A front of the desktop's programs (the window, the driver): they reach the other machine alike.
class DesktopFront : public play::Front {
public:
    std::unique_ptr<platform::MessageSocket> connect(const rooms::ServerAddress& server, const std::string& code,
                                                     const session::KeepWaiting& keepWaiting) override {
        return connectToRooms(server, code, keepWaiting);
    }
    std::function<std::unique_ptr<platform::MessageSocket>()> reconnect(const rooms::ServerAddress& server,
                                                                        const std::string& code) override {
        return reconnectToRooms(server, code);
    }
    std::unique_ptr<platform::Link> hostDirect(int port) override { return hostOnPort(port); }
    std::unique_ptr<platform::Link> joinDirect(const std::string& host, int port) override {
        return joinOnPort(host, port);
    }
    std::string addresses() override { return localAddressList(); }
};
