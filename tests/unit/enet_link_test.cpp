// The ENet link between two machines, here two links on this machine with a relay between them
// that can go dark towards the host for a while.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/net/enet_link.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::Link;
using platform::net::EnetLink;

int boundSocket(int port) {
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(std::uint16_t(port));
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) ADD_FAILURE() << "cannot bind a UDP socket";
    return sock;
}

int portOf(int sock) {
    sockaddr_in at{};
    socklen_t size = sizeof at;
    getsockname(sock, reinterpret_cast<sockaddr*>(&at), &size);
    return ntohs(at.sin_port);
}

// A UDP port no one uses now.
int freePort() {
    const int sock = boundSocket(0);
    const int port = portOf(sock);
    close(sock);
    return port;
}

// Carries datagrams between one guest and the host at `hostPort`; towards the host, those
// that come while it is dark are lost.
class Relay {
public:
    explicit Relay(int hostPort) : guestSide_(boundSocket(0)), hostSide_(boundSocket(0)) {
        sockaddr_in host{};
        host.sin_family = AF_INET;
        host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        host.sin_port = htons(std::uint16_t(hostPort));
        connect(hostSide_, reinterpret_cast<sockaddr*>(&host), sizeof host);
        carrier_ = std::thread([this] { carry(); });
    }
    ~Relay() {
        stop_ = true;
        carrier_.join();
        close(guestSide_);
        close(hostSide_);
    }
    int port() const { return portOf(guestSide_); }
    void darkFor(std::chrono::milliseconds length) { darkUntil_ = Clock::now() + length; }
    int lost() const { return lost_; }

private:
    void carry() {
        sockaddr_in guest{};
        socklen_t guestSize = 0;
        char data[2048];
        while (!stop_) {
            pollfd ready[] = {{guestSide_, POLLIN, 0}, {hostSide_, POLLIN, 0}};
            if (poll(ready, 2, 10) <= 0) continue;
            if (ready[0].revents & POLLIN) {
                guestSize = sizeof guest;
                const ssize_t n = recvfrom(guestSide_, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&guest), &guestSize);
                if (n >= 0 && Clock::now() < darkUntil_.load()) ++lost_;
                else if (n >= 0) send(hostSide_, data, std::size_t(n), 0);
            }
            if (ready[1].revents & POLLIN) {
                const ssize_t n = recv(hostSide_, data, sizeof data, 0);
                if (n >= 0 && guestSize) sendto(guestSide_, data, std::size_t(n), 0, reinterpret_cast<sockaddr*>(&guest), guestSize);
            }
        }
    }

    int guestSide_, hostSide_;
    std::atomic<bool> stop_{false};
    std::atomic<Clock::time_point> darkUntil_{Clock::time_point{}};
    std::atomic<int> lost_{0};
    std::thread carrier_;
};

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The next datagram within `ms`, or what came instead.
Link::Arrival nextArrival(Link& link, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    Link::Arrival arrival;
    while (arrival.kind == Link::Arrival::Kind::Nothing && Clock::now() < end) arrival = link.receive(10);
    return arrival;
}

// A player who leaves says so in a last message; when the network swallows its first copies,
// ENet's later ones still get through before the link is let go, so that the other player
// learns that he left rather than that the connection was lost.
TEST(EnetLink, TheLastMessageCrossesAShortDropoutBeforeTheLinkIsLetGo) {
    const int port = freePort();
    auto host = EnetLink::host(port);
    Relay relay(port);
    auto guest = EnetLink::join("127.0.0.1", relay.port());
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Both ends must be serviced for the handshake to go on: the guest is connected first.
    while (!host->connected(5) && Clock::now() < deadline) guest->receive(5);
    ASSERT_TRUE(guest->connected(0) && host->connected(0)) << "the two links connect";

    // A hundred round trips, so that ENet knows how long one takes, as after a match.
    for (int i = 0; i < 100; ++i) {
        guest->send(bytes("ping"));
        ASSERT_EQ(nextArrival(*host, 1000).bytes, bytes("ping"));
        host->send(bytes("pong"));
        ASSERT_EQ(nextArrival(*guest, 1000).bytes, bytes("pong"));
    }

    relay.darkFor(std::chrono::milliseconds(600));
    guest->send(bytes("bye"));
    guest->letGo();
    EXPECT_GT(relay.lost(), 0) << "the first copies are lost in the dark";
    const Link::Arrival last = nextArrival(*host, 1000);
    EXPECT_EQ(last.kind, Link::Arrival::Kind::Datagram);
    EXPECT_EQ(last.bytes, bytes("bye"));
}

}  // namespace
