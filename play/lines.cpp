/*
 * Builds the sentences a player reads about a network game, each from its arguments alone; the
 * functions keep no state and show nothing themselves. Texts of several lines separate them with
 * '\n', as the notices expect. Some longer texts are built on waitingForOther().
 */
#include "play/lines.h"

namespace play::lines {

std::string openingRoom(const std::string& server) { return "opening a room on " + server; }
std::string joiningRoom(const std::string& code, const std::string& server) {
    return "joining room " + code + " on " + server;
}
std::string takingSeatBack(const std::string& code, const std::string& server) {
    return "taking back your seat in room " + code + " on " + server;
}
std::string watchingRoom(const std::string& code, const std::string& server) {
    return "watching room " + code + " on " + server;
}
std::string joiningHost(const std::string& where) { return "joining the game at " + where; }

std::string roomToTell(const std::string& code, const std::string& shownWhere) {
    // With no place given, the code itself gets a line of its own, marked large by kLargeLine in
    // front. With "above", the second line reads "room 4K7P2M: give the other player its code or
    // its link, above".
    if (shownWhere.empty())
        return "the room's code, to tell the other player:\n" + std::string(1, platform::kLargeLine) + code + "\n" +
               waitingForOther();
    return waitingForOther() + "\nroom " + code + ": give the other player its code or its link, " + shownWhere;
}
// The line spells out a command-line option, so it must change together with that option.
std::string roomOpened(const std::string& code) {
    return "room " + code + ": tell the other player to join it with --online=" + code;
}
// Without addresses the second line stops at the port, as in "on UDP port 5000", with no dangling
// "at".
std::string waitingOnPort(int port, const std::string& addresses) {
    return waitingForOther() + "\non UDP port " + std::to_string(port) + (addresses.empty() ? "" : " at " + addresses);
}
std::string guestRefused(const std::string& why) { return "a guest was refused: " + why; }
std::string hostRefused(const std::string& why) { return "the host refused: " + why; }
std::string hostSilent(const std::string& code) {
    return "the host of room " + code + " did not answer: ask him to open a new room";
}
std::string hostUnreachable(const std::string& host, int port) {
    return "cannot reach the host " + host + ":" + std::to_string(port) + ": check its address, and that it forwards UDP port " +
           std::to_string(port);
}
std::string serverSilent(const std::string& server) { return "the room server " + server + " did not answer in time"; }
// The typed text is quoted just as it was passed in, so the player sees his own slip.
std::string notACode(const std::string& typed) {
    return "\"" + typed + "\" is not a room's code: it is the letters and digits the host's game shows, such as 4K7P2M";
}
std::string noServerNamed() { return "no room server named: give one with --server=ws://HOST:PORT (or wss://)"; }
std::string badServer(const std::string& url, const std::string& why) {
    return "bad room server '" + url + "': " + why;
}
// This and waitingForMatch() open with the same words but promise different things: here the
// player must try again himself, there the program goes on waiting.
std::string notBegun(const std::string& code) {
    return "the match in room " + code + " has not begun yet: try again once it has";
}
std::string waitingForMatch(const std::string& code) {
    return "the match in room " + code + " has not begun yet: waiting for it";
}
// Either way relies on the seat's token having been kept: a page finds it in its tab's storage
// when loaded again.
std::string takeSeatBackLater(bool page) {
    return page ? "load the page again to take your seat back" : "run the same command again to take your seat back";
}
// The number is fixed when the line is built, so a countdown needs a new line for each second.
std::string closingIn(int seconds) {
    return "(this window closes in " + std::to_string(seconds) + " s; Escape closes it now)";
}
std::string noOneJoined() { return "no one joined"; }

std::string catchingUp() { return "catching up"; }
std::string watchingNow() { return "watching: Escape leaves"; }
std::string rejoinedAt(unsigned tick) { return "rejoined at tick " + std::to_string(tick); }
// Also part of roomToTell() and waitingOnPort(), so a change of wording here shows in those
// notices too.
std::string waitingForOther() { return "waiting for the other player"; }
std::string otherReconnecting(int seconds) {
    return "the other player is reconnecting (" + std::to_string(seconds) + " s)";
}
// This is for a drop of the player's own connection; otherReconnecting() is for the other side's.
std::string reconnecting(int seconds) { return "reconnecting to the room server (" + std::to_string(seconds) + " s)"; }
std::string matchOver() { return "the match is over"; }
std::string recordedIn(const std::string& path) { return "it is recorded in " + path; }
std::string hostDecides() { return "the host chooses the level and starts the match"; }

}  // namespace play::lines
