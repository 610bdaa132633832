#pragma once
// The link to the other machine over ENet: one reliable, ordered channel of datagrams. The
// host binds a UDP port and takes the first machine that connects; any later one gets the
// refusal it was given and is let go.
#include <memory>
#include <string>
#include <vector>

#include "platform/link.h"
#include "platform/net_error.h"

struct _ENetHost;
struct _ENetPeer;

namespace platform::net {

inline constexpr int kDefaultPort = 7350;

class EnetLink final : public Link {
public:
    // Waits for guests on `port` of every address of this machine.
    static std::unique_ptr<EnetLink> host(int port);
    // Starts to connect to `hostName` (a name or an IPv4 address) at `port`.
    static std::unique_ptr<EnetLink> join(const std::string& hostName, int port);
    ~EnetLink() override;

    // What a further machine that connects receives before it is let go.
    void refuseOthersWith(std::vector<std::uint8_t> refusal) { refusal_ = std::move(refusal); }

    bool connected(int ms) override;
    void send(std::span<const std::uint8_t> bytes) override;
    Arrival receive(int ms) override;
    int roundTripMs() const override;
    int roundTripVarianceMs() const override;
    std::uint64_t bytesSent() const override;
    std::uint64_t bytesReceived() const override;
    void letGo() override;

private:
    explicit EnetLink(_ENetHost* host);
    // Handles one event of the host, waiting up to `ms` for it.
    Arrival service(int ms);

    _ENetHost* host_;
    _ENetPeer* peer_ = nullptr;  // the other machine, once it is connected
    bool joining_ = false;       // (a guest's peer exists before it is connected)
    std::vector<std::uint8_t> refusal_;
};

// This machine's IPv4 addresses but the loopback's, to tell the other player.
std::vector<std::string> localAddresses();

}  // namespace platform::net
