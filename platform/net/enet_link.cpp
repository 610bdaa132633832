#include "platform/net/enet_link.h"

#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

namespace platform::net {

namespace {

// A message of the game is a few dozen bytes; nothing larger is taken in, nor much waiting.
constexpr std::size_t kLargestDatagram = 1024;
constexpr std::size_t kMostWaitingBytes = 64 * 1024;
// ENet gives the other machine up after this long without an answer.
constexpr enet_uint32 kGiveUpMs = 5000;
// A link let go waits at most this long for the other machine to take its last messages.
constexpr std::chrono::milliseconds kLastWordsMs{2000};
constexpr int kChannels = 1;
// A host holds the guest and room for others to be refused.
constexpr std::size_t kPeers = 8;

// ENet is set up once for the program and lives as long as it.
void startEnet() {
    static const bool started = [] {
        if (enet_initialize() != 0) throw NetError("cannot start the network library (ENet)");
        std::atexit(enet_deinitialize);
        return true;
    }();
    (void)started;
}

ENetHost* newHost(const ENetAddress* address, std::size_t peers) {
    ENetHost* host = enet_host_create(address, peers, kChannels, 0, 0);
    if (host) {
        host->maximumPacketSize = kLargestDatagram;
        host->maximumWaitingData = kMostWaitingBytes;
        host->duplicatePeers = kPeers;
    }
    return host;
}

}  // namespace

EnetLink::EnetLink(ENetHost* host) : host_(host) {}

EnetLink::~EnetLink() {
    if (peer_) enet_peer_reset(peer_);
    enet_host_destroy(host_);
}

std::unique_ptr<EnetLink> EnetLink::host(int port) {
    startEnet();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = enet_uint16(port);
    ENetHost* host = newHost(&address, kPeers);
    if (!host)
        throw NetError("cannot wait for the other player on UDP port " + std::to_string(port) +
                       ": another program uses it; choose another with --host=PORT");
    return std::unique_ptr<EnetLink>(new EnetLink(host));
}

std::unique_ptr<EnetLink> EnetLink::join(const std::string& hostName, int port) {
    startEnet();
    ENetAddress address{};
    address.port = enet_uint16(port);
    if (enet_address_set_host(&address, hostName.c_str()) != 0)
        throw NetError("cannot find the host " + hostName + ": check its name or address");
    ENetHost* host = newHost(nullptr, 1);
    if (!host) throw NetError("cannot open a UDP socket to reach the host");
    auto link = std::unique_ptr<EnetLink>(new EnetLink(host));
    link->peer_ = enet_host_connect(host, &address, kChannels, 0);
    if (!link->peer_) throw NetError("cannot start to connect to " + hostName);
    link->joining_ = true;
    return link;
}

Link::Arrival EnetLink::service(int ms) {
    ENetEvent event;
    if (enet_host_service(host_, &event, enet_uint32(ms)) <= 0) return {};
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        if (joining_ && event.peer == peer_) {
            joining_ = false;
        } else if (!peer_) {
            peer_ = event.peer;
        } else {
            // Someone else while a guest is here: told why, then let go.
            if (!refusal_.empty())
                enet_peer_send(event.peer, 0, enet_packet_create(refusal_.data(), refusal_.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_peer_disconnect_later(event.peer, 0);
            return {};
        }
        enet_peer_timeout(peer_, 0, kGiveUpMs, kGiveUpMs);
        return {};
    case ENET_EVENT_TYPE_RECEIVE: {
        Arrival arrival;
        if (event.peer == peer_ && !joining_) {
            arrival.kind = Arrival::Kind::Datagram;
            arrival.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        }
        enet_packet_destroy(event.packet);
        return arrival;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        if (event.peer != peer_) return {};
        peer_ = nullptr;
        joining_ = false;
        return {Arrival::Kind::Gone, {}};
    default: return {};
    }
}

bool EnetLink::connected(int ms) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // (The network is served at least once, so that a look without waiting sees a machine
    // that has knocked meanwhile.)
    for (bool first = true;; first = false) {
        if (peer_ && !joining_) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 && !first) return false;
        service(int(std::max<long long>(left, 0)));
    }
}

void EnetLink::send(std::span<const std::uint8_t> bytes) {
    if (!peer_ || joining_) return;
    enet_peer_send(peer_, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
}

Link::Arrival EnetLink::receive(int ms) {
    if (!peer_ && !joining_) return {Arrival::Kind::Gone, {}};
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        Arrival arrival = service(0);
        if (arrival.kind != Arrival::Kind::Nothing) return arrival;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return {};
        // Waits on the socket for what comes next, then handles it.
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
        enet_socket_wait(host_->socket, &condition, enet_uint32(left));
    }
}

int EnetLink::roundTripMs() const { return peer_ ? int(peer_->roundTripTime) : 0; }
int EnetLink::roundTripVarianceMs() const { return peer_ ? int(peer_->roundTripTimeVariance) : 0; }
std::uint64_t EnetLink::bytesSent() const { return host_->totalSentData; }
std::uint64_t EnetLink::bytesReceived() const { return host_->totalReceivedData; }

void EnetLink::letGo() {
    if (!peer_) return;
    enet_peer_disconnect_later(peer_, 0);
    // What was sent leaves, and the other machine learns that this one went: done once it
    // answers, which takes a round trip, or a few of ENet's resends when copies are lost.
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + kLastWordsMs;
    while (peer_ && Clock::now() < end) service(10);
    if (peer_) enet_peer_reset(peer_);
    peer_ = nullptr;
    joining_ = false;
}

std::vector<std::string> localAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (ntohl(in->sin_addr.s_addr) >> 24 == 127) continue;
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

}  // namespace platform::net
