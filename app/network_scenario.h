#pragma once
// The driver's side of a network game: blixo-scenario --host=PORT [SCRIPT] and
// --join=HOST:PORT [SCRIPT], or online --online --server=URL [SCRIPT] and
// --online=CODE --server=URL [SCRIPT], run one side headlessly, the script playing that side's
// player.
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/link.h"
#include "session/match_log.h"
#include "session/wire.h"

// Whether the driver's command line asks for a network game.
bool isNetworkScenario(const std::vector<std::string>& args);
// Runs it; returns the exit status.
int runNetworkScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
// Plays the script as the player of `seat` against the other machine over `link`, once the
// host welcomed; prints "left" or "lost" when the other side went first. With a history (a seat
// taken back, or a watcher's), the match so far is replayed first: a player prints
// "rejoined at tick N" there, and a watcher "ended" when the match is over. Returns the exit
// status.
int playNetworkScript(platform::Link& link, int seat, const session::wire::Welcome& welcome, std::istream& script,
                      std::ostream& out, std::ostream& err, session::MatchLog history = {});
