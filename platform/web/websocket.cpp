/*
 * Carries whole messages between the game and a browser socket, which the page's script knows by
 * number. receive() takes a queued frame or suspends the program until one comes or the time is
 * up. Once closed_ is set, by close() or by receive() meeting the end of the connection, sends are
 * dropped and receive() answers Closed.
 */
#include "platform/web/websocket.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::web {

namespace {

// clang-format off
EM_JS(int, openSocket, (const char* url), { return Blixo.openSocket(UTF8ToString(url)); });
EM_JS(void, sendFrame, (int socket, int text, const char* bytes, int size), {
    Blixo.socketSend(socket, text !== 0, HEAPU8.subarray(bytes, bytes + size));
});
EM_JS(int, nextFrame, (int socket), { return Blixo.nextFrame(socket); });
EM_JS(void, takeFrame, (int socket, char* into), { Blixo.takeFrame(socket, into); });
// The text is allocated on the program's heap, and the caller frees it; 0 when no reason is known.
EM_JS(char*, closedReason, (int socket), {
    const s = Blixo.sockets[socket];
    return s && s.why ? allocateUTF8(s.why) : 0;
});
EM_JS(void, closeSocket, (int socket), { Blixo.closeSocket(socket); });
EM_ASYNC_JS(void, waitForFrame, (int socket, int ms), { await Blixo.wait(ms, () => Blixo.nextFrame(socket) !== 0); });
// clang-format on

constexpr int kSizeBits = 24;
// nextFrame() packs the kind above the size's 24 bits: a text frame of 5 bytes is (1 << 24) + 5.
// No kind is 0, so an empty frame still differs from no frame.
constexpr int kText = 1, kClosed = 3;  // and 2 binary

// A frame's header on the wire: two bytes, and two or eight more for a long one; what a page
// sends is masked with four more.
std::uint64_t framing(std::size_t size, bool masked) {
    // A text of 200 bytes sent by the page costs 2 + 2 + 4 = 8 bytes more; one of 125 received
    // costs 2.
    return 2 + (size >= 65536 ? 8 : size >= 126 ? 2 : 0) + (masked ? 4 : 0);
}

}  // namespace

WebSocket::WebSocket(const std::string& url) : number_(openSocket(url.c_str())) {}

WebSocket::~WebSocket() { close(); }

void WebSocket::send(Message::Kind kind, std::string_view bytes) {
    if (closed_ || (kind != Message::Kind::Text && kind != Message::Kind::Binary)) return;
    sendFrame(number_, kind == Message::Kind::Text, bytes.data(), int(bytes.size()));
    sent_ += bytes.size() + framing(bytes.size(), true);
}

void WebSocket::pause(int ms) {
    if (ms > 0) emscripten_sleep(unsigned(ms));
}

MessageSocket::Message WebSocket::receive(int ms) {
    if (closed_) return {Message::Kind::Closed, {}};
    const double end = emscripten_get_now() + std::max(ms, 0);
    for (;;) {
        // The queue is looked at before the clock, so a wait of 0 still takes a frame that is
        // already there.
        if (const int next = nextFrame(number_); next != 0) {
            const int kind = next >> kSizeBits;
            if (kind == kClosed) {
                char* why = closedReason(number_);
                why_ = why ? why : "the connection to the room server closed";
                std::free(why);
                // Set here so that the destructor's close() does not close the socket a second
                // time.
                closed_ = true;
                closeSocket(number_);
                return {Message::Kind::Closed, {}};
            }
            std::string bytes(std::size_t(next & ((1 << kSizeBits) - 1)), '\0');
            takeFrame(number_, bytes.data());
            received_ += bytes.size() + framing(bytes.size(), false);
            return {kind == kText ? Message::Kind::Text : Message::Kind::Binary, std::move(bytes)};
        }
        const double left = end - emscripten_get_now();
        if (left <= 0) return {};
        // Rounded up: 0.4 ms left would otherwise become a wait of 0, and the loop would spin.
        waitForFrame(number_, int(std::ceil(left)));
    }
}

void WebSocket::close() {
    if (closed_) return;
    closed_ = true;
    // The browser sends what was queued before its closing frame.
    closeSocket(number_);
}

}  // namespace platform::web
