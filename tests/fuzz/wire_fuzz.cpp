// Arbitrary bytes as a datagram from the other machine: the decoder reads within them, drops
// them with a reason, or yields a message that encodes to exactly these bytes (one way to
// write each message, so nothing the encoder would refuse gets through).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "session/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace session::wire;
    constexpr auto kNoReason = DropReason(kDropReasons);
    DropReason why = kNoReason;
    const std::optional<Message> message = decode({data, size}, &why);
    if (!message) {
        if (std::size_t(why) >= kDropReasons) std::abort();
        return 0;
    }
    if (why != kNoReason) std::abort();
    const std::vector<std::uint8_t> again = encode(*message);
    if (again.size() != size || (size > 0 && std::memcmp(again.data(), data, size) != 0)) std::abort();
    return 0;
}
