/*
 * Plays one side of a network game without a window, a script standing in for that side's player.
 * The command line becomes a Place and a MeetingView, and the script is opened before the network
 * is touched. Then meet makes the link, and playNetworkScript drives a ScriptRunner and a Lockstep
 * over it until the match ends. What happens in the game is told on `out`, errors and figures on
 * `err`. Status 2 is returned when no match came about; otherwise it is the runner's, or 1 when
 * the two machines differ.
 */
#include "app/network_scenario.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <utility>

#include "app/network_mode.h"
#include "app/scenario_program.h"
#include "platform/headless/script_words.h"
#include "rooms/protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::headless::printable;

// The host waits this long for a guest, and a guest this long to reach the host.
constexpr auto kHostWaits = std::chrono::seconds(30);
constexpr auto kGuestTries = std::chrono::seconds(10);
// A headless game's time of day, as the driver's machine starts with it.
constexpr std::uint32_t kNoon = 12 * 3600;

// The length is checked before std::stoi, which throws on a number too big for an int: five digits
// give at most 99999, which the range check then turns down. Signs and spaces are refused, while
// "00080" gives 80.
std::optional<int> portOf(const std::string& word) {
    if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int port = std::stoi(word);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// The end is one fixed moment, held by value because the closure outlives this call, so asking
// again never lengthens the wait.
session::KeepWaiting until(Clock::time_point end) {
    return [end] { return Clock::now() < end; };
}

// What the network cost, on standard error, for tools/bench-network.sh.
// The round trip is read before the game is left, while the link still knows it.
void tellFigures(const session::Lockstep::Figures& f, const platform::Link& link, std::pair<int, int> roundTrip,
                 Clock::duration took, std::ostream& err) {
    const double seconds = std::chrono::duration<double>(took).count();
    // At least 1, so that a match that ended before its first tick does not divide by zero. With
    // 200 ticks of which 5 waited, the line says 2.5 %.
    const double ticks = double(std::max(f.ticks, 1LL));
    err << "net: " << f.ticks << " ticks in " << seconds << " s; input delay mean " << double(f.delaySum) / ticks
        << " ticks, most " << f.mostInputDelay << "; waited in " << 100.0 * double(f.waitedTicks) / ticks
        << " % of ticks, " << std::chrono::duration<double, std::milli>(f.waited).count() << " ms in all; sent "
        << double(link.bytesSent()) / seconds << " B/s, received " << double(link.bytesReceived()) / seconds
        << " B/s; dropped " << f.dropped << "; round trip at the end " << roundTrip.first << " ms, varying "
        << roundTrip.second << " ms\n";
}

}  // namespace

int playNetworkScript(platform::Link& link, int seat, const session::wire::Welcome& welcome, std::istream& script,
                      std::ostream& out, std::ostream& err, session::MatchLog history) {
    using Side = platform::headless::ScriptRunner::Side;
    Game game;
    platform::headless::ScriptRunner runner(scriptProgram(game), script, out, err);
    runner.playSide(seat == session::kHostSeat    ? Side::Host
                    : seat == session::kGuestSeat ? Side::Guest
                                                  : Side::Watcher);
    SeatRules rules(game, seat);
    // BLIXO_REAL_TIME=1 plays the ticks at the window's pace (for measuring); the driver
    // otherwise goes as fast as the two machines' inputs allow.
    const char* realTime = std::getenv("BLIXO_REAL_TIME");
    // Only the first character of the variable counts: unset, empty or "0" leaves the ticks at
    // full speed.
    session::Lockstep::Setup setup = lockstepSetup(
        game, rules, seat, welcome, {.live = false, .realTime = realTime && *realTime == '1', .fallBack = {}});
    const bool watching = seat == session::kWatching;
    // Tested before the history is moved into the setup below. A watcher has a history too, but
    // took back no seat, so nothing is announced for him.
    if (!history.empty() && !watching)
        setup.caughtUp = [&out](std::uint32_t tick) {
            out << "rejoined at tick " << tick << "\n";
            out.flush();
        };
    setup.history = std::move(history);
    // BLIXO_TICK_TIMES=FILE notes when each digest's tick ran (steady clock, in ns), for
    // measuring how far a watcher runs behind the players (tests/bench/watch_delay.py).
    std::ofstream tickTimes;
    if (const char* path = std::getenv("BLIXO_TICK_TIMES"); path && *path) {
        tickTimes.open(path, std::ios::trunc);
        // Wraps the digest already in the setup, which is moved into the closure before the
        // assignment replaces it. The tick is counted here, one step of kTicksPerDigest for each
        // call, so the n-th line is for tick n * kTicksPerDigest. The closure refers to tickTimes,
        // which is declared before the lockstep and so outlives it.
        setup.digest = [&tickTimes, digest = std::move(setup.digest), tick = std::uint32_t(0)]() mutable {
            tick += session::kTicksPerDigest;
            tickTimes << tick << ' '
                      << std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count()
                      << '\n';
            return digest();
        };
    }
    // The runner and the lockstep need each other: the lockstep takes the runner's script as its
    // input, then the runner is pointed at the lockstep, before run() starts. The setup must be
    // complete here, since it is moved away.
    session::Lockstep lockstep(link, runner.script(), std::move(setup));
    runner.askThrough(lockstep);
    const auto start = Clock::now();
    int status = runner.run();
    const std::pair roundTrip{link.roundTripMs(), link.roundTripVarianceMs()};
    lockstep.leave();
    // The variable turns the figures on even when it is empty. The time taken includes the
    // leaving.
    if (std::getenv("BLIXO_NET_FIGURES")) tellFigures(lockstep.figures(), link, roundTrip, Clock::now() - start, err);
    // Only a difference between the machines changes the exit status. The other side leaving, or a
    // lost link, is told on `out` and keeps the runner's own result.
    switch (lockstep.end()) {
    case session::Lockstep::End::OtherLeft:
        // A watcher's match is over, however it ended (the program's own end says so).
        if (!watching)
            out << "left\n";
        else if (!runner.programEnded())
            out << "ended\n";
        break;
    case session::Lockstep::End::Lost:
        out << "lost\n";
        if (watching) err << "blixo-scenario: " << printable(lockstep.endMessage(), 200) << "\n";
        break;
    case session::Lockstep::End::Differs:
        err << "blixo-scenario: " << printable(lockstep.endMessage(), 200) << "\n";
        status = 1;
        break;
    default: break;
    }
    out.flush();
    return status;
}

// runNetworkScenario reads args[0] and cuts off its prefix without checking again, so it may be
// called only when this is true.
bool isNetworkScenario(const std::vector<std::string>& args) {
    return !args.empty() &&
           (args[0].starts_with("--host=") || args[0].starts_with("--join=") || args[0] == "--online" ||
            args[0].starts_with("--online=") || args[0].starts_with("--watch="));
}

namespace {

// The script named on the command line, or standard input; nothing (the error told) when it
// cannot be read.
std::istream* openScript(const std::vector<std::string>& args, std::size_t at, std::ifstream& file, std::istream& in,
                         std::ostream& err) {
    // The stream returned is either `in` or `file`, both the caller's, so `file` has to live as
    // long as the script is played.
    if (args.size() <= at) return &in;
    file.open(args[at]);
    if (file) return &file;
    err << "blixo-scenario: cannot read " << printable(args[at]) << "\n";
    return nullptr;
}

// Meets the other side and plays the script there; the exit status.
int meetAndPlay(const Place& place, const MeetingView& view, std::istream& script, std::ostream& out,
                std::ostream& err) {
    // `met` owns the link, which is handed on by reference, so it must stay alive until the match
    // is over.
    auto met = meet(place, kNoon, view);
    if (auto* meeting = std::get_if<Meeting>(&met))
        return playNetworkScript(*meeting->link, meeting->seat, meeting->welcome, script, out, err,
                                 std::move(meeting->history));
    // An empty reason means that this side gave up, which here happens when the deadline in the
    // view has passed.
    const std::string& why = std::get<std::string>(met);
    err << "blixo-scenario: " << (why.empty() ? "no one joined" : printable(why, 200)) << "\n";
    return 2;
}

void tellRefused(std::ostream& err, const std::string& why) {
    err << "blixo-scenario: a guest was refused: " << printable(why, 200) << "\n";
}

// --online[=CODE [--token=TOKEN]] --server=URL [SCRIPT] and --watch=CODE --server=URL [SCRIPT]:
// the host prints the room's code and his token, the guest his token, before either plays; a
// seat taken back prints nothing before it caught up, a watcher "watching CODE".
int runOnline(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const bool hosting = args[0] == "--online", watching = args[0].starts_with("--watch=");
    // 8 and 9 are the lengths of "--watch=" and "--online=", so "--watch=4K7P2M" leaves "4K7P2M".
    const std::string typed = hosting ? std::string() : args[0].substr(watching ? 8 : 9);
    // A host has an empty code, which asks for a new room; no value at all means that the typed
    // code could not be read.
    const std::optional<std::string> code = hosting ? std::string() : rooms::readCode(typed);
    std::string server, token;
    std::size_t at = 1;
    // The options come in either order, and the last of a repeated one counts. The first other
    // word ends the loop and is taken for the script. A token given by a host or a watcher ends it
    // too, and is then refused below for its leading "--".
    for (; at < args.size(); ++at) {
        if (args[at].starts_with("--server="))
            server = args[at].substr(9);
        else if (args[at].starts_with("--token=") && !hosting && !watching)
            token = args[at].substr(8);
        else
            break;
    }
    // At most one word may be left, the script: with `at` at 2, three arguments pass and four do
    // not.
    if (!code || args.size() > at + 1 || (at < args.size() && args[at].starts_with("--"))) {
        err << (code ? "usage: blixo-scenario --online --server=URL [FILE] | --online=CODE [--token=TOKEN] "
                       "--server=URL [FILE] | --watch=CODE --server=URL [FILE]\n"
                     : "blixo-scenario: bad room code '" + printable(typed) +
                           "' (the letters and digits the host's game shows, such as 4K7P2M)\n");
        return 2;
    }
    if (!token.empty() && !rooms::isToken(token)) {
        err << "blixo-scenario: bad token '" << printable(token, 40)
            << "' (the 32 hex digits the game printed as its token)\n";
        return 2;
    }
    // Opened before the meeting, so that an unreadable script does not open a room or take a seat.
    std::ifstream file;
    std::istream* script = openScript(args, at, file, in, err);
    if (!script) return 2;
    const bool rejoining = !token.empty();
    const MeetingView view{until(Clock::now() + (hosting ? kHostWaits : kGuestTries)),
                           [&err](const std::string& why) { tellRefused(err, why); },
                           [&out, hosting, watching, rejoining](const std::string& room, const std::string& seatToken) {
                               if (watching) out << "watching " << room << "\n";
                               if (hosting) out << "room " << room << "\n";
                               if (!watching && !rejoining) out << "token " << seatToken << "\n";
                               // Flushed at once, because the other player needs the code while
                               // this side is still waiting in meet.
                               out.flush();
                           }};
    return meetAndPlay({.hosting = hosting,
                        .host = {},
                        .port = 0,
                        .online = true,
                        .server = server,
                        .room = *code,
                        .token = token,
                        .watching = watching},
                       view, *script, out, err);
}

}  // namespace

int runNetworkScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args[0].starts_with("--online") || args[0].starts_with("--watch=")) return runOnline(args, in, out, err);
    const bool hosting = args[0].starts_with("--host=");
    const std::string where = args[0].substr(7);
    // Splits at the last colon: "--join=myhost:7000" gives "myhost" and "7000". Without a colon a
    // guest's port word is empty, which portOf refuses, so the usage is shown. For a host the
    // whole word is the port.
    const std::size_t colon = where.rfind(':');
    const std::string hostName = hosting ? "" : where.substr(0, colon == std::string::npos ? 0 : colon);
    const std::optional<int> port = portOf(hosting || colon == std::string::npos ? (hosting ? where : "") : where.substr(colon + 1));
    if (args.size() > 2 || !port || (!hosting && hostName.empty())) {
        err << "usage: blixo-scenario --host=PORT [FILE] | --join=HOST:PORT [FILE] (PORT 1 to 65535)\n";
        return 2;
    }
    std::ifstream file;
    std::istream* script = openScript(args, 1, file, in, err);
    if (!script) return 2;
    // No `entered` here: a direct link has neither a room code nor a token to print.
    const MeetingView view{until(Clock::now() + (hosting ? kHostWaits : kGuestTries)),
                           [&err](const std::string& why) { tellRefused(err, why); },
                           {}};
    return meetAndPlay({.hosting = hosting,
                        .host = hostName,
                        .port = *port,
                        .online = false,
                        .server = {},
                        .room = {},
                        .token = {},
                        .watching = false},
                       view, *script, out, err);
}
