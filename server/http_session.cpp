/*
 * Answers the requests of one connection in turn: each read leads to one answer, and a finished
 * reply either starts the next read or ends the sending side. The pending read or write holds the
 * shared pointer that keeps the session alive, so a handler that returns without starting another
 * lets it go. An accepted upgrade moves the socket to the server, after which the session must
 * leave it alone.
 */
#include "server/http_session.h"

#include <algorithm>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>

#include "rooms/protocol.h"
#include "server/site.h"

namespace server {

namespace {

constexpr std::size_t kLongestHeader = 8 * 1024;
constexpr auto kSendingTime = std::chrono::seconds(60);  // for one file to a slow page

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return result;
}

// Without a '?' find gives npos and substr keeps the whole target; "/rooms?x=1" gives "/rooms".
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace

// Both sides are compared as whole text, without regard to case or trailing slashes. A listed site
// therefore has to carry the same scheme and port as the header, and does not cover its
// subdomains.
bool originAllowed(std::string_view origin, const std::vector<std::string>& sites) {
    if (sites.empty() || origin.empty()) return true;
    std::string seen = lower(origin);
    while (seen.ends_with('/')) seen.pop_back();
    return std::any_of(sites.begin(), sites.end(), [&](const std::string& site) {
        std::string allowed = lower(site);
        while (allowed.ends_with('/')) allowed.pop_back();
        return allowed == seen;
    });
}

// A socket open to both families reports IPv4 peers in mapped form; unmapped, they match the plain
// IPv4 entries in trustedProxies.
std::string addressText(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

// The server is given a bare pointer here, which the destructor takes back; the server must
// outlive the session.
HttpSession::HttpSession(Server& server, tcp::socket socket, const std::string& peer)
    : server_(server), stream_(std::move(socket)) {
    server_.sessionOpened(this, peer);
}

HttpSession::~HttpSession() { server_.sessionClosed(this); }

void HttpSession::stop() {
    if (handedOver_) return;  // the socket is a player's now
    boost::system::error_code ignored;
    // Closing makes a pending read or write finish with an error, and its handler then drops the
    // session.
    stream_.socket().close(ignored);
}

void HttpSession::read() {
    // A Beast parser serves one message only, so each request gets a new one. The buffer stays,
    // since it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kLongestHeader);
    // The limit covers the whole request, and on a kept connection also the idle wait before it.
    stream_.expires_after(server_.options().greeting);
    // With empty_body, a request that carries body bytes ends in an error.
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                         if (error) return;  // closed, too slow, or not HTTP: the session ends
                         self->answer(self->parser_->release());
                     });
}

// Gives an empty string when the peer has already gone, which the caller takes as a reason to
// stop.
std::string HttpSession::clientAddress(const UpgradeRequest& request) const {
    boost::system::error_code error;
    const auto peer = stream_.socket().remote_endpoint(error);
    if (error) return "";
    const std::string address = addressText(peer.address());
    const auto& proxies = server_.options().trustedProxies;
    // Any client can send X-Real-IP, so it counts only when the direct peer is a listed proxy. A
    // missing or unreadable header falls back to the proxy's own address.
    if (std::find(proxies.begin(), proxies.end(), address) == proxies.end()) return address;
    const auto forwarded = request.find("X-Real-IP");
    if (forwarded == request.end()) return address;
    const auto real = asio::ip::make_address(std::string(forwarded->value()), error);
    return error ? address : addressText(real);
}

void HttpSession::answer(UpgradeRequest request) {
    // No new read is started, so the session ends with this handler.
    if (server_.shuttingDown()) return;
    if (beast::websocket::is_upgrade(request)) {
        if (pathOf(request.target()) != rooms::kDefaultPath)
            return refuse(http::status::not_found, request, "not found\n");
        const auto origin = request.find(http::field::origin);
        if (!originAllowed(origin == request.end() ? "" : origin->value(), server_.options().origins))
            return refuse(http::status::forbidden, request, "pages of this site may not play here\n");
        std::string address = clientAddress(request);
        if (address.empty()) return;
        // Set before the stream is moved, so that a later stop() does not touch the player's
        // connection.
        handedOver_ = true;
        return server_.welcome(std::move(stream_), std::move(request), std::move(address));
    }
    const bool head = request.method() == http::verb::head;
    if (!head && request.method() != http::verb::get)
        return refuse(http::status::method_not_allowed, request, "only GET and HEAD\n");
    // With no site folder set, every plain GET or HEAD gets 404, and the server handles upgrades
    // only.
    const auto file =
        server_.options().site.empty() ? std::nullopt : findInSite(server_.options().site, request.target());
    if (!file) return refuse(http::status::not_found, request, "not found\n");
    boost::system::error_code error;
    http::file_body::value_type body;
    body.open(file->path.c_str(), beast::file_mode::scan, error);
    if (error) return refuse(http::status::not_found, request, "not found\n");
    // Taken while the body is still here, as HEAD has to state the size without sending the file.
    const std::uint64_t size = body.size();
    // Shared by both branches, so that HEAD gives the same headers as GET.
    auto fill = [&](auto& response) {
        response.set(http::field::server, "blixo-rooms");
        response.set(http::field::content_type, file->type);
        response.set(http::field::cache_control, "no-cache");
        response.set("X-Content-Type-Options", "nosniff");
        response.keep_alive(request.keep_alive());
    };
    if (head) {
        auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, request.version());
        fill(*response);
        // Set by hand: prepare_payload would count the empty body, not the file.
        response->content_length(size);
        return reply(response);
    }
    auto response = std::make_shared<http::response<http::file_body>>(http::status::ok, request.version());
    fill(*response);
    response->body() = std::move(body);
    // Has to follow the body, from which it works out Content-Length.
    response->prepare_payload();
    reply(response);
}

void HttpSession::refuse(http::status status, const UpgradeRequest& request, std::string_view text) {
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::server, "blixo-rooms");
    response->set(http::field::content_type, "text/plain; charset=utf-8");
    // Only a 404 can leave the connection open; after 403 or 405 it is closed, whatever the client
    // asked for.
    response->keep_alive(request.keep_alive() && status == http::status::not_found);
    response->body() = std::string(text);
    response->prepare_payload();
    reply(response);
}

template <typename Response>
void HttpSession::reply(std::shared_ptr<Response> response) {
    stream_.expires_after(kSendingTime);
    // async_write keeps only a reference to the response, so the handler holds the shared pointer
    // until the last byte is written.
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](boost::system::error_code error, std::size_t) {
                          if (error) return;
                          if (response->keep_alive()) return self->read();
                          boost::system::error_code ignored;
                          // Ends only the sending side, so the peer sees the end after the full
                          // reply; the socket itself closes with the session.
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                      });
}

}  // namespace server
