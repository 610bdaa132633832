#pragma once
// An HTTP connection before it is a player's: reads its requests (headers only, within the
// greeting time), serves the page's files, and hands an upgrade at /rooms to the server once
// its origin is one the server takes.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <memory>
#include <optional>

#include "server/server.h"

namespace server {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server& server, tcp::socket socket, const std::string& peer);
    ~HttpSession();
    void start() { read(); }
    void stop();

private:
    void read();
    void answer(UpgradeRequest request);
    template <typename Response>
    void reply(std::shared_ptr<Response> response);
    void refuse(http::status status, const UpgradeRequest& request, std::string_view text);
    // The player's address: the peer's, or a trusted proxy's X-Real-IP.
    std::string clientAddress(const UpgradeRequest& request) const;

    Server& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    bool handedOver_ = false;
};

// Whether an upgrade's Origin header (empty when there is none: not a page) is one of the sites
// given (any, when none is given).
bool originAllowed(std::string_view origin, const std::vector<std::string>& sites);
// An address as the limits count it: IPv4 in IPv6 read as IPv4.
std::string addressText(const asio::ip::address& address);

}  // namespace server
