#include "platform/net/websocket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace platform::net {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Kind = MessageSocket::Message::Kind;

constexpr auto kLastWords = std::chrono::seconds(2);

// The bytes a frame's header adds to its payload (a player's frames carry a mask too).
std::uint64_t framed(std::size_t payload, bool masked) {
    return payload + 2 + (payload > 125 ? 2 : 0) + (payload > 65535 ? 6 : 0) + (masked ? 4 : 0);
}

// Boost's and OpenSSL's messages begin with a capital letter; ours go on after a colon.
std::string lower(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

// The socket over a WebSocket stream, plain or over TLS.
template <class Stream>
class Socket final : public MessageSocket {
public:
    // (The stream is built on the socket's own I/O context, and the TLS context when it has one.)
    template <class... Context>
    explicit Socket(std::string name, Context&... context) : name_(std::move(name)), ws_(io_, context...) {}

    websocket::stream<Stream>& ws() { return ws_; }
    asio::io_context& io() { return io_; }

    // Runs the connection's I/O until `done` or the deadline; false when the deadline came first.
    template <class Done>
    bool runUntil(Done done, Clock::time_point deadline) {
        while (!done()) {
            if (io_.stopped()) io_.restart();
            if (Clock::now() >= deadline) return false;
            // (With nothing outstanding the context has no work: it returns at once.)
            if (io_.run_one_until(deadline) == 0 && !done()) return false;
        }
        return true;
    }

    // The connection is up: messages flow from here on.
    void opened() {
        open_ = true;
        read();
    }

    void send(Message::Kind kind, std::string_view bytes) override {
        if (!open_ || closing_ || (kind != Kind::Text && kind != Kind::Binary)) return;
        outbox_.push_back({kind, std::string(bytes)});
        if (outbox_.size() == 1) write();
        poll();
    }

    Message receive(int ms) override {
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
        poll();
        runUntil([this] { return !inbox_.empty() || !open_; }, deadline);
        if (!inbox_.empty()) {
            Message message = std::move(inbox_.front());
            inbox_.pop_front();
            return message;
        }
        return open_ ? Message{} : Message{Kind::Closed, {}};
    }

    std::string closedWhy() const override { return open_ ? "" : why_; }

    void close() override {
        if (!open_ || closing_) return;
        const auto deadline = Clock::now() + kLastWords;
        runUntil([this] { return outbox_.empty() || !open_; }, deadline);
        closing_ = true;
        // (A close frame may not go while a message is still being written.)
        if (open_ && outbox_.empty()) {
            // (Shared: the answer may come only as the socket goes, after this returns.)
            auto closed = std::make_shared<bool>(false);
            ws_.async_close(websocket::close_code::normal, [closed](beast::error_code) { *closed = true; });
            runUntil([closed] { return *closed; }, deadline);
        }
        end("the connection was closed here");
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        // What is still outstanding completes, cancelled, before the socket goes.
        io_.restart();
        io_.poll();
    }

    void pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0))); }

    std::uint64_t bytesSent() const override { return sent_; }
    std::uint64_t bytesReceived() const override { return received_; }

    ~Socket() override {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        io_.restart();
        io_.poll();
    }

private:
    void poll() {
        if (io_.stopped()) io_.restart();
        io_.poll();
    }

    void read() {
        ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
            if (ec) return lost(ec);
            const std::string bytes = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            received_ += framed(bytes.size(), false);
            inbox_.push_back({ws_.got_text() ? Kind::Text : Kind::Binary, bytes});
            read();
        });
    }

    void write() {
        ws_.text(outbox_.front().kind == Kind::Text);
        ws_.async_write(asio::buffer(outbox_.front().bytes), [this](beast::error_code ec, std::size_t) {
            if (ec) return lost(ec);
            sent_ += framed(outbox_.front().bytes.size(), true);
            outbox_.pop_front();
            if (!outbox_.empty()) write();
        });
    }

    // (While the socket is open a read is always outstanding: a wait never finds no work.)
    void lost(beast::error_code ec) {
        if (ec == websocket::error::closed) {
            const std::string reason(ws_.reason().reason.c_str());
            end("the room server " + name_ + " closed the connection" + (reason.empty() ? "" : ": " + reason));
        } else if (ec == websocket::error::message_too_big) {
            end("the room server " + name_ + " sent a message too large to take in");
        } else if (ec == asio::error::operation_aborted) {
            end("the connection was closed here");
        } else {
            end("the connection to the room server " + name_ + " was lost: " + lower(ec.message()));
        }
    }

    void end(const std::string& why) {
        if (!open_) return;
        open_ = false;
        why_ = why;
        // (What waits to be written stays until the socket goes: a write may still hold it.)
    }

    std::string name_;
    asio::io_context io_;
    websocket::stream<Stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<Message> inbox_, outbox_;
    bool open_ = false, closing_ = false;
    std::string why_;
    std::uint64_t sent_ = 0, received_ = 0;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

[[noreturn]] void unreachable(const WebSocketPlace& place, const std::string& why) {
    throw NetError("cannot reach the room server at " + place.name + ": " + why);
}

// Resolves and connects the TCP stream under the socket's own context.
template <class S>
void connectTcp(S& socket, const WebSocketPlace& place, Clock::time_point deadline) {
    tcp::resolver resolver(socket.io());
    // (Shared: a name looked up too long answers only as the socket goes, after this returns.)
    struct Lookup {
        std::optional<beast::error_code> done;
        tcp::resolver::results_type results;
    };
    auto lookup = std::make_shared<Lookup>();
    resolver.async_resolve(place.host, std::to_string(place.port),
                           [lookup](beast::error_code ec, tcp::resolver::results_type r) {
                               lookup->done = ec;
                               lookup->results = std::move(r);
                           });
    if (!socket.runUntil([&] { return lookup->done.has_value(); }, deadline)) {
        resolver.cancel();
        unreachable(place, "its name was not found in time");
    }
    if (*lookup->done) unreachable(place, "no host of that name is known");
    const tcp::resolver::results_type results = lookup->results;
    auto& tcpStream = beast::get_lowest_layer(socket.ws());
    std::optional<beast::error_code> connected;
    tcpStream.expires_at(deadline);
    tcpStream.async_connect(results, [&](beast::error_code ec, const tcp::endpoint&) { connected = ec; });
    socket.runUntil([&] { return connected.has_value(); }, Clock::time_point::max());
    if (*connected == beast::error::timeout) unreachable(place, "no answer in time");
    if (*connected) unreachable(place, lower(connected->message()));
    // The game's messages are small and each is awaited: none waits to be sent with the next.
    beast::error_code ignored;
    tcpStream.socket().set_option(tcp::no_delay(true), ignored);
}

// The WebSocket's upgrade, with the lines for a server that answers it with an HTTP refusal.
template <class S>
void upgrade(S& socket, const WebSocketPlace& place, Clock::time_point deadline) {
    auto& ws = socket.ws();
    beast::get_lowest_layer(ws).expires_at(deadline);
    ws.read_message_max(kLargestMessage);
    websocket::response_type response;
    std::optional<beast::error_code> done;
    const bool defaultPort = place.port == (place.secure ? 443 : 80);
    const bool v6 = place.host.find(':') != std::string::npos;
    const std::string host =
        (v6 ? "[" + place.host + "]" : place.host) + (defaultPort ? "" : ":" + std::to_string(place.port));
    ws.async_handshake(response, host, place.target, [&done](beast::error_code ec) { done = ec; });
    socket.runUntil([&] { return done.has_value(); }, Clock::time_point::max());
    if (*done == websocket::error::upgrade_declined || (*done && response.result_int() >= 300)) {
        const int code = response.result_int();
        const std::string status = "HTTP " + std::to_string(code) + " " + std::string(response.reason());
        // A proxy in front of the server that cannot reach it: the server is down, and is told
        // so in the page's words.
        if (code == 502 || code == 503 || code == 504) unreachable(place, "is it running?");
        if (code >= 300 && code < 400) {
            const std::string to(response[beast::http::field::location]);
            if (!place.secure && to.starts_with("https://"))
                throw NetError("the room server " + place.name + " takes TLS only (" + status + " to " + to +
                               "): use wss:// in its address");
            throw NetError("the room server " + place.name + " sends its players elsewhere (" + status +
                           (to.empty() ? "" : " to " + to) + "): check the address");
        }
        if (code == 403)
            throw NetError("the room server " + place.name + " refused the connection (" + status +
                           "): it takes players from its own site only");
        if (code == 404)
            throw NetError("there is no room server at " + place.name + " (" + status + "): check the path");
        throw NetError("the room server " + place.name + " refused the connection (" + status + ")");
    }
    if (*done == beast::error::timeout) throw NetError("the room server " + place.name + " did not answer in time");
    if (*done)
        throw NetError("the room server " + place.name + " broke off the connection: " + lower(done->message()) +
                       (place.secure ? "" : " (does it speak wss:// rather than ws://?)"));
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(10), websocket::stream_base::none(), false});
}

// TLS over the connected stream: the server's name sent and its certificate checked.
void handshakeTls(Socket<TlsStream>& socket, const WebSocketPlace& place, Clock::time_point deadline) {
    auto& tls = socket.ws().next_layer();
    SSL* handle = tls.native_handle();
    // An address is checked as an address; a name is sent (SNI) and checked as a name.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), place.host.c_str()) != 1) {
        SSL_set_tlsext_host_name(handle, place.host.c_str());
        SSL_set1_host(handle, place.host.c_str());
    }
    beast::get_lowest_layer(socket.ws()).expires_at(deadline);
    std::optional<beast::error_code> done;
    tls.async_handshake(ssl::stream_base::client, [&done](beast::error_code ec) { done = ec; });
    socket.runUntil([&] { return done.has_value(); }, Clock::time_point::max());
    if (!*done) return;
    const long verdict = SSL_get_verify_result(handle);
    if (verdict == X509_V_ERR_HOSTNAME_MISMATCH || verdict == X509_V_ERR_IP_ADDRESS_MISMATCH)
        throw NetError("the certificate of " + place.host + " is for another name: the connection to " + place.name +
                       " is refused; check the server's address");
    if (verdict != X509_V_OK)
        throw NetError("the certificate of " + place.host +
                       " is not trusted: " + X509_verify_cert_error_string(verdict) + "; the connection to " +
                       place.name + " is refused (a private authority is given by SSL_CERT_FILE)");
    if (*done == beast::error::timeout) throw NetError("the room server " + place.name + " did not answer in time");
    throw NetError("cannot speak TLS with the room server " + place.name + ": " + lower(done->message()));
}

// The context a TLS socket checks certificates by, made once: the system's store.
ssl::context& tlsContext() {
    static ssl::context context = [] {
        ssl::context c(ssl::context::tls_client);
        c.set_default_verify_paths();
        c.set_verify_mode(ssl::verify_peer);
        return c;
    }();
    return context;
}

}  // namespace

std::unique_ptr<MessageSocket> connectWebSocket(const WebSocketPlace& place, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    if (!place.secure) {
        auto socket = std::make_unique<Socket<PlainStream>>(place.name);
        connectTcp(*socket, place, deadline);
        upgrade(*socket, place, deadline);
        socket->opened();
        return socket;
    }
    auto socket = std::make_unique<Socket<TlsStream>>(place.name, tlsContext());
    connectTcp(*socket, place, deadline);
    handshakeTls(*socket, place, deadline);
    upgrade(*socket, place, deadline);
    socket->opened();
    return socket;
}

}  // namespace platform::net
