#pragma once
// What a drop may have lost, between a player's link and the room's log of the match. The link
// keeps its own messages since the pairing (the last megabyte of them) and counts the other
// player's it received. Taking the seat back, the server sends the room's log: of the other
// player's messages in it, those past the count are news, missed while away; of its own, those
// the log lacks never reached the server, and go again.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace session {

class ResendBuffer {
public:
    explicit ResendBuffer(std::size_t keptBytes = 1 << 20) : keptBytes_(keptBytes) {}

    // A new other player: nothing of the last match is owed.
    void startAgain();
    // This link sent `message`: kept until a drop asks for it (the oldest forgotten past the bound).
    void sent(std::string_view message);
    // The other player's message came, live.
    void received() { ++theirsReceived_; }

    // The room's log follows, from its start.
    void logBegins() { ownInLog_ = theirsInLog_ = 0; }
    // The log holds one of this link's messages; `keep` it when this link did not send it (the
    // game here started again), to send it again after a later drop.
    void loggedOwn(std::string_view message, bool keep);
    // The log holds one of the other player's messages: true when this link never received it.
    bool loggedTheirs();
    // Once the log is over: this link's messages it lacks, in order.
    std::vector<std::string_view> unlogged() const;

private:
    std::size_t keptBytes_;
    std::deque<std::string> kept_;  // the last of this link's own, after `forgotten_` ones
    std::size_t keptSize_ = 0, forgotten_ = 0;
    std::size_t theirsReceived_ = 0;
    std::size_t ownInLog_ = 0, theirsInLog_ = 0;  // counted in the log being read
};

}  // namespace session
