#pragma once
// A link's place in its room, as the server's answers gave it: the room's code, the seat's
// token, and the seat (the host's, the guest's, or none for a watcher). A host is given the
// code when the room opens; a guest names it and is given the token; a game started again names
// both and takes its seat back "fresh", so the room's log is the game's to replay whole.
#include <string>

#include "rooms/protocol.h"

namespace session {

class RoomEntry {
public:
    enum class Way { Open, Join, Rejoin, Watch };
    explicit RoomEntry(Way way, std::string code = {}, std::string token = {});

    // What asks the server for the place; and what takes the seat back after a drop.
    rooms::Request request() const;
    rooms::Rejoin takingBack() const { return {code_, token_}; }

    // The server's answers. Each is taken only where it answers what was asked: false when not.
    bool opened(const rooms::Opened& opened);
    bool seated(const rooms::Seated& seated);
    bool watching(const rooms::Watching& watching);
    // The seat taken back (by a game started again, or after a drop).
    void rejoined(int seat);
    // The log the server sent is over: the link is in its room, the game here as much as the match.
    void live();

    // The room answered: opened, or the seat taken.
    bool entered() const { return entered_; }
    bool fresh() const { return fresh_; }
    bool guest() const { return guest_; }
    // 1 the host's, 2 the guest's, 0 watching.
    int seat() const { return seat_; }
    const std::string& code() const { return code_; }
    const std::string& token() const { return token_; }

private:
    Way way_;
    std::string code_, token_;
    int seat_ = 0;
    bool entered_ = false, guest_, fresh_;
};

}  // namespace session
