/*
 * Plays one side of a network game under a script. runNetworkScenario reads the command line into
 * a play::Place, directly for --host and --join and through runOnline for rooms; playAt then opens
 * the script and builds a ScriptFront. playNetworkScenario hands that front to
 * play::playNetworkGame and turns the outcome into output words and an exit status. The match
 * itself runs in a ScriptStage, which leaves the script's status and whether the program ended in
 * the front, to be read after the match.
 */
#include "app/script_front.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <utility>

#include "app/desktop_links.h"
#include "app/scenario_program.h"
#include "platform/headless/script_runner.h"
#include "platform/headless/script_words.h"
#include "play/lines.h"
#include "rooms/protocol.h"
#include "session/lockstep.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::headless::printable;

// The host waits this long for a guest.
constexpr std::chrono::seconds kHostWaits{30};

// Goes by the first character alone: `1` counts as set, while an unset or empty variable, `0` or
// `true` does not.
bool envSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '1';
}

// What the network cost, on standard error, for tools/bench-network.sh.
void tellFigures(const session::Lockstep::Figures& f, const platform::Link& link, Clock::duration took,
                 std::ostream& err) {
    const double seconds = std::chrono::duration<double>(took).count();
    // At least 1, so that a match that ended before its first tick does not divide by zero. With
    // 600 ticks of which 30 waited, the line reads 5 % of ticks.
    const double ticks = double(std::max(f.ticks, 1LL));
    err << "net: " << f.ticks << " ticks in " << seconds << " s; input delay mean " << double(f.delaySum) / ticks
        << " ticks, most " << f.mostInputDelay << "; waited in " << 100.0 * double(f.waitedTicks) / ticks
        << " % of ticks, " << std::chrono::duration<double, std::milli>(f.waited).count() << " ms in all; sent "
        << double(link.bytesSent()) / seconds << " B/s, received " << double(link.bytesReceived()) / seconds
        << " B/s; dropped " << f.dropped << "; round trip at the end " << link.roundTripMs() << " ms, varying "
        << link.roundTripVarianceMs() << " ms\n";
}

}  // namespace

// The script plays the side's player in the one shared game.
class ScriptStage final : public play::Stage {
public:
    // The runner keeps references to the front's streams and, through scriptProgram, to the game,
    // so both must outlive the stage.
    ScriptStage(ScriptFront& front, Game& game, int seat)
        : front_(front), runner_(scriptProgram(game), front.script_, front.out_, front.err_) {
        using Side = platform::headless::ScriptRunner::Side;
        // A seat that is neither the host's nor the guest's makes the script a watcher.
        runner_.playSide(seat == session::kHostSeat    ? Side::Host
                         : seat == session::kGuestSeat ? Side::Guest
                                                       : Side::Watcher);
    }
    // These are the script's own inputs. run() points the runner at the lockstep feed instead, so
    // the game does not take them straight from the script.
    platform::InputSource& players() override { return runner_.script(); }
    void prepare(session::Lockstep::Setup& setup) override {
        // BLIXO_TICK_TIMES=FILE notes when each digest's tick ran (steady clock, in ns), for
        // measuring how far a watcher runs behind the players (tests/bench/watch_delay.py).
        const char* path = std::getenv("BLIXO_TICK_TIMES");
        if (!path || !*path) return;
        tickTimes_.open(path, std::ios::trunc);
        // Wraps the digest already in `setup`, and still returns its result. The tick is counted
        // by calls, not read from the game: the third call writes 3 * kTicksPerDigest, which is
        // right only while the digest is asked for once per that many ticks. The closure holds
        // `this`, so it must not be called after the stage is gone.
        setup.digest = [this, digest = std::move(setup.digest), tick = std::uint32_t(0)]() mutable {
            tick += session::kTicksPerDigest;
            tickTimes_ << tick << ' '
                       << std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count()
                       << '\n';
            return digest();
        };
    }
    void run(Game&, session::Lockstep& feed) override {
        // Has to come before run(), so that the runner takes its inputs from the lockstep from the
        // first one on.
        runner_.askThrough(feed);
        start_ = Clock::now();
        // Left in the front because playNetworkScenario sees only the front once the match is
        // over.
        front_.status_ = runner_.run();
        front_.programEnded_ = runner_.programEnded();
    }
    // (The round trip is read before the game is left, while the link still knows it.)
    void over(const session::Lockstep& lockstep, const platform::Link& link) override {
        // Being set at all is enough here, even to `0`, unlike envSet. The time is taken from
        // `start_`, so run() must have come first.
        if (std::getenv("BLIXO_NET_FIGURES")) tellFigures(lockstep.figures(), link, Clock::now() - start_, front_.err_);
    }

private:
    ScriptFront& front_;
    platform::headless::ScriptRunner runner_;
    std::ofstream tickTimes_;
    Clock::time_point start_;
};

ScriptFront::ScriptFront(std::istream& script, std::ostream& out, std::ostream& err)
    : script_(script), out_(out), err_(err) {}

play::Manner ScriptFront::manner() const {
    return {.playsOn = false, .page = false, .roomIsShown = {}, .hostWaits = kHostWaits};
}

void ScriptFront::tell(const std::string& line) { err_ << "blixo-scenario: " << printable(line, 200) << "\n"; }

// A host new to room 4K7P2M prints "room 4K7P2M" and then its token; a new guest prints only the
// token, as it knew the code. A seat taken back prints neither, and a watcher, having no token,
// prints only its "watching" line.
void ScriptFront::entered(const std::string& code, int seat, const std::string& token, bool back) {
    if (seat == session::kWatching) out_ << "watching " << code << "\n";
    if (seat == session::kHostSeat && !back) out_ << "room " << code << "\n";
    if (seat != session::kWatching && !back) out_ << "token " << token << "\n";
    // Standard output to a pipe is buffered, so without the flush a program waiting for the code
    // or token could wait until the match ends.
    out_.flush();
}

void ScriptFront::rejoined(std::uint32_t tick) {
    out_ << play::lines::rejoinedAt(tick) << "\n";
    out_.flush();
}

// BLIXO_REAL_TIME=1 plays the ticks at the window's pace (for measuring); the driver otherwise
// goes as fast as the two machines' inputs allow.
play::Pace ScriptFront::pace() const { return {.live = false, .realTime = envSet("BLIXO_REAL_TIME")}; }

// The stage writes its results into this front, so the front must outlive it, and a later stage's
// results replace an earlier one's.
std::unique_ptr<play::Stage> ScriptFront::stage(Game& game, const play::RoomShown& room) {
    return std::make_unique<ScriptStage>(*this, game, room.seat);
}

int playNetworkScenario(ScriptFront& front, const play::Place& place) {
    using End = session::Lockstep::End;
    const play::Outcome outcome = play::playNetworkGame(front, place);
    // Without a match there is no script status to return, so the reason goes to standard error
    // and the status is 2.
    if (!outcome.met) {
        front.tell(outcome.why.empty() ? play::lines::noOneJoined() : outcome.why);
        return 2;
    }
    const bool watching = outcome.seat == session::kWatching;
    // The script's status stands when the other side left or the link was lost; those only add a
    // word to the output. Differing games alone override it, with 1, even if the script itself
    // succeeded.
    int status = front.status();
    switch (outcome.end) {
    case End::OtherLeft:
        // A watcher's match is over, however it ended (the program's own end says so).
        if (!watching)
            front.out() << "left\n";
        else if (!front.programEnded())
            front.out() << "ended\n";
        break;
    case End::Lost:
        front.out() << "lost\n";
        if (watching) front.tell(outcome.why);
        break;
    case End::Differs:
        front.tell(outcome.why);
        status = 1;
        break;
    default: break;
    }
    front.out().flush();
    return status;
}

namespace {

// The digits and length are checked first so that std::stoi cannot throw: five digits make at most
// 99999, which fits an int. The range test then refuses 0 and 65536, and a sign or a space never
// gets that far.
std::optional<int> portOf(const std::string& word) {
    if (word.empty() || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int port = std::stoi(word);
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// `scriptAt` is the index just past the options; when it equals the count of arguments, no script
// was named and `in` is read. `file` is declared before the front because the front keeps a
// reference to it.
int playAt(const play::Place& place, const std::vector<std::string>& args, std::size_t scriptAt, std::istream& in,
           std::ostream& out, std::ostream& err) {
    // The script named on the command line, or standard input.
    std::ifstream file;
    if (args.size() > scriptAt && !openScript(args[scriptAt], file, err)) return 2;
    ScriptFront front(args.size() > scriptAt ? static_cast<std::istream&>(file) : in, out, err);
    return playNetworkScenario(front, place);
}

// --online[=CODE [--token=TOKEN]] --server=URL [SCRIPT] and --watch=CODE --server=URL [SCRIPT].
int runOnline(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const bool hosting = args[0] == "--online", watching = args[0].starts_with("--watch=");
    // 8 and 9 are the lengths of "--watch=" and "--online=", so `--watch=4K7P2M` leaves 4K7P2M.
    const std::string typed = hosting ? std::string() : args[0].substr(watching ? 8 : 9);
    // Hosting has no code to read but still gets a value, so an absent `code` below can only mean
    // that the typed one was bad.
    const std::optional<std::string> code = hosting ? std::string() : rooms::readCode(typed);
    std::string server, token;
    std::size_t at = 1;
    // Takes the options in any order, the last of a repeated one winning, and stops at the first
    // other word, which should be the script. --token belongs to joining only: when hosting or
    // watching it stops the loop and is refused below as an unknown option.
    for (; at < args.size(); ++at) {
        if (args[at].starts_with("--server="))
            server = args[at].substr(9);
        else if (args[at].starts_with("--token=") && !hosting && !watching)
            token = args[at].substr(8);
        else
            break;
    }
    // At most one word may follow the options, and it may not start with "--". A bad code gets its
    // own message, even when the rest is wrong too.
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
    return playAt({.hosting = hosting,
                   .host = {},
                   .port = 0,
                   .online = true,
                   .server = server,
                   .room = *code,
                   .token = token,
                   .watching = watching},
                  args, at, in, out, err);
}

}  // namespace

// Also the guard for runNetworkScenario, which reads args[0] unchecked and takes it to be one of
// these forms. `--online` must stand alone or be followed by `=`, so a longer word beginning the
// same way does not pass.
bool isNetworkScenario(const std::vector<std::string>& args) {
    return !args.empty() &&
           (args[0].starts_with("--host=") || args[0].starts_with("--join=") || args[0] == "--online" ||
            args[0].starts_with("--online=") || args[0].starts_with("--watch="));
}

int runNetworkScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    if (args[0].starts_with("--online") || args[0].starts_with("--watch=")) return runOnline(args, in, out, err);
    const bool hosting = args[0].starts_with("--host=");
    // "--host=" and "--join=" are both 7 characters long.
    const std::string where = args[0].substr(7);
    // The last colon parts host from port, so a host with colons of its own stays whole:
    // `--join=::1:4000` gives host ::1 and port 4000.
    const std::size_t colon = where.rfind(':');
    const std::string hostName = hosting ? "" : where.substr(0, colon == std::string::npos ? 0 : colon);
    // When hosting, the whole word is the port. A --join without a colon passes on no digits, so
    // portOf finds no port and the usage line follows.
    const std::optional<int> port =
        portOf(hosting || colon == std::string::npos ? (hosting ? where : "") : where.substr(colon + 1));
    if (args.size() > 2 || !port || (!hosting && hostName.empty())) {
        err << "usage: blixo-scenario --host=PORT [FILE] | --join=HOST:PORT [FILE] (PORT 1 to 65535)\n";
        return 2;
    }
    // These forms take no further options, so the script, if named, is at index 1.
    return playAt({.hosting = hosting,
                   .host = hostName,
                   .port = *port,
                   .online = false,
                   .server = {},
                   .room = {},
                   .token = {},
                   .watching = false},
                  args, 1, in, out, err);
}
