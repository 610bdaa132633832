#include "app/desktop_links.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/net/enet_link.h"
#include "platform/net/websocket.h"
#include "session/handshake.h"
#include "session/wire.h"

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kReachServerWithin{10000};
constexpr milliseconds kRetryWithin{2000};
// How often a wait on a connection under way looks at the player.
constexpr milliseconds kLookEvery{50};

platform::net::WebSocketPlace placeOf(const rooms::ServerAddress& server, const std::string& code) {
    return {server.host, server.port, server.secure, server.target(code), server.url()};
}

// Connections made one at a time on a thread of their own. A try outlives its dialer when it
// must (the thread holds what it fills), so that a player who leaves never waits for it.
class Dialer {
public:
    Dialer(platform::net::WebSocketPlace where, milliseconds within) : where_(std::move(where)), within_(within) {}
    // The connection, once one is up; nothing while a try is under way (waiting up to `wait`
    // for it), or when it failed (failed() says why; the next call tries again).
    std::unique_ptr<platform::MessageSocket> next(milliseconds wait) {
        if (!try_) start();
        std::unique_lock lock(try_->mutex);
        if (!try_->done.wait_for(lock, wait, [this] { return try_->over; })) return nullptr;
        auto socket = std::move(try_->socket);
        failed_ = try_->why;
        lock.unlock();
        try_.reset();
        return socket;
    }
    const std::string& failed() const { return failed_; }

private:
    struct Try {
        std::mutex mutex;
        std::condition_variable done;
        bool over = false;
        std::unique_ptr<platform::MessageSocket> socket;
        std::string why;
    };
    void start() {
        try_ = std::make_shared<Try>();
        std::thread([attempt = try_, where = where_, within = within_] {
            std::unique_ptr<platform::MessageSocket> socket;
            std::string why;
            try {
                socket = platform::net::connectWebSocket(where, within);
            } catch (const std::exception& e) {
                why = e.what();
            }
            const std::lock_guard lock(attempt->mutex);
            attempt->socket = std::move(socket);
            attempt->why = why.empty() && !attempt->socket ? "the connection failed" : why;
            attempt->over = true;
            attempt->done.notify_all();
        }).detach();
    }

    const platform::net::WebSocketPlace where_;
    const milliseconds within_;
    std::shared_ptr<Try> try_;
    std::string failed_;
};

}  // namespace

std::unique_ptr<platform::Link> hostOnPort(int port) {
    auto link = platform::net::EnetLink::host(port);
    link->refuseOthersWith(session::wire::encode(session::matchInProgress()));
    return link;
}

std::unique_ptr<platform::Link> joinOnPort(const std::string& host, int port) {
    return platform::net::EnetLink::join(host, port);
}

std::string localAddressList() {
    std::string addresses;
    for (const std::string& a : platform::net::localAddresses()) addresses += (addresses.empty() ? "" : ", ") + a;
    return addresses;
}

std::unique_ptr<platform::MessageSocket> connectToRooms(const rooms::ServerAddress& server, const std::string& code,
                                                        const session::KeepWaiting& keepWaiting) {
    Dialer dialer(placeOf(server, code), kReachServerWithin);
    for (;;) {
        // (A server close by answers within the first look: no wait is shown.)
        if (auto socket = dialer.next(kLookEvery)) return socket;
        if (!dialer.failed().empty()) throw platform::NetError(dialer.failed());
        if (!keepWaiting()) return nullptr;
    }
}

std::function<std::unique_ptr<platform::MessageSocket>()> reconnectToRooms(const rooms::ServerAddress& server,
                                                                           const std::string& code) {
    return [dialer = std::make_shared<Dialer>(placeOf(server, code), kRetryWithin)] {
        return dialer->next(kLookEvery);
    };
}
