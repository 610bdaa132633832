#pragma once
// The other machine of a network game, as the game meets it: whole datagrams, delivered
// reliably and in order while the connection holds, and the measured round trip. The
// network backend provides it; the game's lockstep only speaks to this.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

class Link {
public:
    virtual ~Link() = default;

    // Waits up to `ms` for the other machine to be connected; true once it is.
    virtual bool connected(int ms) = 0;
    virtual void send(std::span<const std::uint8_t> bytes) = 0;

    // What arrived while waiting up to `ms`: a datagram, the other machine gone, or nothing.
    struct Arrival {
        enum class Kind { Nothing, Datagram, Gone } kind = Kind::Nothing;
        std::vector<std::uint8_t> bytes;
    };
    virtual Arrival receive(int ms) = 0;

    // The round trip to the other machine and how much it varies, as last measured.
    virtual int roundTripMs() const = 0;
    virtual int roundTripVarianceMs() const = 0;
    // Bytes sent and received, with the network library's own headers.
    virtual std::uint64_t bytesSent() const = 0;
    virtual std::uint64_t bytesReceived() const = 0;

    // Lets the other machine go (after what was sent has left, for two seconds at most); a host
    // then waits for another guest.
    virtual void letGo() = 0;

    // Why the other machine went, when the link itself was told (a room server shutting down):
    // one line for the player, or "".
    virtual std::string farewell() const { return {}; }

    // While a connection that dropped may come back (a room server holds the seat): whose it is
    // (this machine's, or the other's), and the seconds left of the wait. The match waits
    // meanwhile rather than count the other machine lost.
    struct Away {
        bool here = false;
        int seconds = 0;
    };
    virtual std::optional<Away> away() const { return std::nullopt; }

    // How long the match waits on a silent other machine before counting it lost, while away()
    // says nothing: a direct link's few seconds; a room's as long as it would hold a seat, as the
    // room tells when a silent player counts as dropped, or its own link does.
    virtual int silenceLostAfterMs() const { return 5000; }
};

}  // namespace platform
