/*
 * Numbers each side's messages by their order since the pairing, so that bare counts, set against
 * the room's log, show what was missed.
 */
#include "session/resend_buffer.h"

#include <algorithm>

namespace session {

void ResendBuffer::startAgain() {
    kept_.clear();
    keptSize_ = forgotten_ = theirsReceived_ = 0;
}

void ResendBuffer::sent(std::string_view message) {
    kept_.emplace_back(message);
    keptSize_ += message.size();
    while (keptSize_ > keptBytes_) {
        keptSize_ -= kept_.front().size();
        kept_.pop_front();
        ++forgotten_;
    }
}

void ResendBuffer::loggedOwn(std::string_view message, bool keep) {
    if (keep) {
        kept_.emplace_back(message);
        keptSize_ += message.size();
    }
    ++ownInLog_;
}

bool ResendBuffer::loggedTheirs() {
    if (++theirsInLog_ <= theirsReceived_) return false;
    ++theirsReceived_;
    return true;
}

std::vector<std::string_view> ResendBuffer::unlogged() const {
    std::vector<std::string_view> unlogged;
    // kept_[0] is message number forgotten_. With 3 forgotten and 5 in the log, resending starts
    // at kept_[2]; with 1 in the log, at kept_[0].
    for (std::size_t i = std::max(ownInLog_, forgotten_) - forgotten_; i < kept_.size(); ++i)
        unlogged.push_back(kept_[i]);
    return unlogged;
}

}  // namespace session
