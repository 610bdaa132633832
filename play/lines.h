#pragma once
// Every line a player reads while two machines meet, play and part, written once for the
// window, the page and the driver. (What the room server refuses is said by rooms::describe,
// and how a match ended by the lockstep: each in one place below this one.)
#include <string>

#include "platform/text_fit.h"

namespace play::lines {

// After a notice the player may leave.
inline constexpr const char* kEscapeLeaves = "(Escape leaves)";

// ---- Meeting ----
std::string openingRoom(const std::string& server);
std::string joiningRoom(const std::string& code, const std::string& server);
std::string takingSeatBack(const std::string& code, const std::string& server);
std::string watchingRoom(const std::string& code, const std::string& server);
std::string joiningHost(const std::string& where);
// A host waits in his room: its code shown large (the window), or where the page shows it
// (`shownWhere`, "" for the window).
std::string roomToTell(const std::string& code, const std::string& shownWhere);
// On the terminal, for a host who started the game from one.
std::string roomOpened(const std::string& code);
// A host waits on a UDP port, at this machine's addresses.
std::string waitingOnPort(int port, const std::string& addresses);
std::string guestRefused(const std::string& why);
std::string hostRefused(const std::string& why);
std::string hostSilent(const std::string& code);
std::string hostUnreachable(const std::string& host, int port);
std::string serverSilent(const std::string& server);
std::string notACode(const std::string& typed);
std::string noServerNamed();
std::string badServer(const std::string& url, const std::string& why);
std::string notBegun(const std::string& code);
std::string waitingForMatch(const std::string& code);
// A seat not taken back but still held: how to try again (the page is loaded again, the
// window's game started again).
std::string takeSeatBackLater(bool page);
// A window about to close by itself after a line the player should read.
std::string closingIn(int seconds);
std::string noOneJoined();

// ---- Playing ----
std::string catchingUp();
std::string watchingNow();
std::string rejoinedAt(unsigned tick);
std::string waitingForOther();
std::string otherReconnecting(int seconds);
std::string reconnecting(int seconds);
std::string matchOver();
std::string recordedIn(const std::string& path);
// The guest pressed what only the host decides (the level, the match's start, the results).
std::string hostDecides();

}  // namespace play::lines
