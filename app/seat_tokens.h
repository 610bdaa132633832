#pragma once
// The seats this machine holds in rooms, kept so that the game started again (after a crash, or
// closed in mid-match) takes its seat back: each seat's token in a file of its own under
// $XDG_STATE_HOME/blixo-blaxo/rooms (~/.local/state when unset), readable by its owner alone,
// named by the room's code and the seat. A token is a secret: it is written nowhere else.
//
// The game that holds a seat keeps its file locked while it runs (the system lets go of the lock
// when the game ends, however it ends), so that a second game in the same room on this machine
// does not take for its own a seat still played.
#include <optional>
#include <string>

#include "rooms/protocol.h"

class HeldSeat {
public:
    // The seat in the room `code` (as the server writes it) that a game here held and that none
    // holds now, if any.
    static std::optional<HeldSeat> leftIn(const std::string& code);
    // Keeps the token of the seat just taken (`host` or the guest's); nothing when it cannot.
    static std::optional<HeldSeat> keep(const std::string& code, bool host, const std::string& token);
    HeldSeat(HeldSeat&& other) noexcept;
    HeldSeat& operator=(HeldSeat&&) = delete;
    ~HeldSeat();

    const std::string& token() const { return token_; }
    // The match is over for good: the seat is no longer this machine's.
    void forget();
    // Taking the seat back failed: refused by the server (`refusal`), or with no word from it
    // (it could not be reached, or did not answer). The seat is forgotten only when the server
    // said it is gone; true while it is kept, for the game started again.
    bool notTakenBack(std::optional<rooms::Refusal> refusal);

private:
    HeldSeat(std::string path, int fd, std::string token) : path_(std::move(path)), fd_(fd), token_(std::move(token)) {}
    std::string path_;
    int fd_ = -1;
    std::string token_;
};
