/*
 * Turns the wanted way into a room into a request, and keeps what the answers give. Opening or
 * joining enters at its first answer; a watcher or a game started again enters only in live(),
 * after the log.
 */
#include "session/room_entry.h"

#include <utility>

namespace session {

RoomEntry::RoomEntry(Way way, std::string code, std::string token)
    : way_(way),
      code_(std::move(code)),
      token_(std::move(token)),
      guest_(way == Way::Join),
      fresh_(way == Way::Rejoin) {}

rooms::Request RoomEntry::request() const {
    switch (way_) {
    case Way::Open: return rooms::Open{};
    case Way::Join: return rooms::Join{code_};
    case Way::Rejoin: return takingBack();
    case Way::Watch: break;
    }
    return rooms::Watch{code_};
}

bool RoomEntry::opened(const rooms::Opened& opened) {
    if (entered_ || guest_ || fresh_) return false;
    code_ = opened.code;
    token_ = opened.token;
    seat_ = rooms::kHostSeatByte;
    entered_ = true;
    return true;
}

bool RoomEntry::seated(const rooms::Seated& seated) {
    if (entered_ || !guest_) return false;
    token_ = seated.token;
    seat_ = rooms::kGuestSeatByte;
    entered_ = true;
    return true;
}

bool RoomEntry::watching(const rooms::Watching& watching) {
    if (entered_) return false;
    code_ = watching.code;
    return true;
}

void RoomEntry::rejoined(int seat) {
    seat_ = seat;
    // A game started again did not know which seat it held, so guest_ was false until now.
    guest_ = seat == rooms::kGuestSeatByte;
}

void RoomEntry::live() {
    // From here a later drop brings only news, not the whole log to replay.
    fresh_ = false;
    entered_ = true;
}

}  // namespace session
