// blixo-blaxo: the game in its full-screen window; it can record what is played, replay it, or
// play one match on two machines over the network.
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "app/command_line.h"
#include "app/network_mode.h"
#include "app/open_door.h"
#include "app/recording_file.h"
#include "app/recording_program.h"
#include "app/seat_tokens.h"
#include "look/look.h"
#include "platform/machine.h"
#include "platform/net/enet_link.h"
#include "platform/sdl/window.h"
#include "screens/game.h"
#include "session/recorder.h"
#include "session/replay.h"
#include "session/room_link.h"

namespace {

const std::string kTitle = "Blixo-Blaxo!";

std::string modeWord(const platform::sdl::WindowMode& mode) {
    if (mode.window && mode.scale) return "window+scale";
    return mode.window ? "window" : mode.scale ? "scale" : "full";
}

// A replay shows the game as it was recorded, unless the command line asks for more.
platform::sdl::WindowMode recordedMode(const std::string& word, platform::sdl::WindowMode mode) {
    mode.window = mode.window || word == "window" || word == "window+scale";
    mode.scale = mode.scale || word == "scale" || word == "window+scale";
    return mode;
}

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "blixo-blaxo: %s\n", message.c_str());
    return status;
}

// Plays back the recording in the window at its own pace; one line on standard error says how
// it went.
int replay(Game& game, session::Replay& recording, const std::string& file, platform::sdl::WindowMode mode) {
    using Kind = session::Replay::Verdict::Kind;
    platform::sdl::Window window(kTitle, look::pictures(), look::faces(), look::kIcon,
                                 recordedMode(recording.header().window, mode));
    platform::Machine machine(recording, window);
    machine.setPacer(&window.showReplay());
    nameTheComputer(game, recording.header());
    const auto ending = machine.run([&game] { game.start(); });
    if (window.leftReplay()) {
        std::fprintf(stderr, "blixo-blaxo: replay left at pass %lld; it agreed until then\n", machine.passes());
        return 0;
    }
    recording.end(ending, machine.passes());
    const session::Replay::Verdict& verdict = recording.verdict();
    if (verdict.kind == Kind::BadFile) return fail(file + ": " + verdict.what, 2);
    fail(replaySummary(verdict, machine.passes(), game), 0);
    return verdict.kind == Kind::Agrees ? 0 : 1;
}

std::unique_ptr<platform::sdl::Window> openWindow(platform::sdl::WindowMode mode) {
    return std::make_unique<platform::sdl::Window>(kTitle, look::pictures(), look::faces(), look::kIcon, mode);
}

// Tells the player at once: a line on standard error, and a notice on the screen for a while.
RecordedRun::Tell tellPlayer(platform::sdl::Window& window) {
    return [&window](const std::string& line, const std::string& notice) {
        fail(line, 0);
        window.aside().showNotice(notice, std::chrono::seconds(5));
    };
}

// The players play; with --record, what they do is written down as it goes. The window opens
// once the recording's file is known to be there (unless it is open already). The players'
// inputs come from the window, or from `players` standing between them.
int play(Game& game, const Options& options, platform::sdl::WindowMode mode, platform::sdl::Window* open = nullptr,
         platform::InputSource* players = nullptr) {
    RecordingFile file(options.record);
    if (!file.problem().empty()) return fail(file.problem(), 1);
    std::unique_ptr<platform::sdl::Window> opened;
    if (!open) open = (opened = openWindow(mode)).get();
    platform::sdl::Window& window = *open;
    RecordedRun run(players ? *players : window, file, {BLIXO_VERSION, Game::kRules, modeWord(mode), options.computer},
                    digestOf(game), tellPlayer(window));
    platform::Machine machine(run, window);
    ComputerHand hand = computerSeats();
    const auto ending = machine.run([&] {
        if (!options.computer.empty()) {
            game.form4.computerName = "Computer";
            const std::uint64_t seed = std::random_device{}();
            hand(2, options.computer, seed);
            run.noteComputer(2, options.computer, seed);
        }
        game.start();
    });
    return run.finish(ending == platform::Machine::Ending::ProgramEnded) ? 0 : 1;
}

// ---- A network game -----------------------------------------------------------------------------

// A guest tries this long to reach the host.
constexpr auto kGuestTries = std::chrono::seconds(20);

// What the window says while a host waits for a guest: online, the room's code, large.
std::string waitingNotice(const Options& options, const std::string& room) {
    if (options.online)
        return "the room's code, to tell the other player:\n" + std::string(1, platform::sdl::kLargeLine) + room +
               "\nwaiting for the other player\n(Escape leaves)";
    std::string addresses;
    for (const std::string& a : platform::net::localAddresses()) addresses += (addresses.empty() ? "" : ", ") + a;
    return "waiting for the other player\non UDP port " + options.host + (addresses.empty() ? "" : " at " + addresses) +
           "\n(Escape leaves)";
}

// How the window follows a meeting: the player may leave meanwhile; a guest gives up after a
// while; a refused guest is named.
MeetingView meetingOnScreen(platform::sdl::Window& window, bool& left, std::chrono::steady_clock::time_point giveUp,
                            const std::string& waiting, const Options& options,
                            std::optional<HeldSeat>* held = nullptr) {
    return {[&window, &left, giveUp] {
                left = left || window.aside().waitAside(0);
                return !left && std::chrono::steady_clock::now() < giveUp;
            },
            [&window, &waiting](const std::string& why) {
                std::fprintf(stderr, "blixo-blaxo: a guest was refused: %s\n", why.c_str());
                window.aside().showNotice("a guest was refused: " + why + "\n\n" + waiting);
            },
            [&window, &options, held](const std::string& room, const std::string& token) {
                // Kept for the game started again, should this one go before the match ends.
                if (held && !*held && options.watch.empty())
                    if (auto kept = HeldSeat::keep(room, options.room.empty(), token)) held->emplace(std::move(*kept));
                if (!options.room.empty() || !options.watch.empty()) return;
                // (Also on standard error, for a player who started the game from a terminal.)
                std::fprintf(stderr, "blixo-blaxo: room %s: tell the other player to join it with --online=%s\n",
                             room.c_str(), room.c_str());
                window.aside().showNotice(waitingNotice(options, room));
            }};
}

// Waits for a guest, or reaches the host, while the window shows how it goes; nothing when the
// player left meanwhile.
std::optional<Meeting> meetOnScreen(const Options& options, platform::sdl::Window& window,
                                    std::optional<HeldSeat>& held) {
    Place place;
    std::string waiting;
    if (options.online || !options.watch.empty()) {
        const auto server = roomServer(options.server);
        const std::string name = std::get<rooms::ServerAddress>(server).url();  // (checked before)
        const bool watching = !options.watch.empty();
        // A seat this machine held in the room, when the game went before its match ended.
        if (auto earlier = options.room.empty() ? std::nullopt : HeldSeat::leftIn(options.room))
            held.emplace(std::move(*earlier));
        const std::optional<std::string> token = held ? std::optional(held->token()) : std::nullopt;
        place = {.hosting = options.room.empty() && !watching,
                 .host = {},
                 .port = 0,
                 .online = true,
                 .server = options.server,
                 .room = watching ? options.watch : options.room,
                 .token = token.value_or(""),
                 .watching = watching};
        waiting = (watching        ? "watching room " + options.watch + " on " + name
                   : token         ? "taking back your seat in room " + options.room + " on " + name
                   : place.hosting ? "opening a room on " + name
                                   : "joining room " + options.room + " on " + name) +
                  "\n(Escape leaves)";
    } else if (!options.host.empty()) {
        place = {.hosting = true,
                 .host = {},
                 .port = std::stoi(options.host),
                 .online = false,
                 .server = {},
                 .room = {},
                 .token = {},
                 .watching = false};
        waiting = waitingNotice(options, "");
    } else {
        // (The command line writes the port out.)
        const std::size_t colon = options.join.rfind(':');
        place = {.hosting = false,
                 .host = options.join.substr(0, colon),
                 .port = std::stoi(options.join.substr(colon + 1)),
                 .online = false,
                 .server = {},
                 .room = {},
                 .token = {},
                 .watching = false};
        waiting = "joining the game at " + options.join + "\n(Escape leaves)";
    }
    window.aside().showNotice(waiting);
    bool left = false;
    const auto giveUp =
        place.hosting ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + kGuestTries;
    MeetingView view = meetingOnScreen(window, left, giveUp, waiting, options, &held);
    std::optional<rooms::Refusal> refusedBack;
    view.refusedBack = [&refusedBack](rooms::Refusal why) { refusedBack = why; };
    auto met = meet(place, std::uint32_t(platform::sdl::Window::localTimeOfDay()), view);
    const bool takingBack = held.has_value();
    if (takingBack && !std::holds_alternative<Meeting>(met)) {
        // The seat not taken back: its token is kept unless the server said the seat is gone (a
        // player who left meanwhile did not say bye: his seat is still held).
        const bool kept = left || held->notTakenBack(refusedBack);
        held.reset();
        if (kept && !left) std::get<std::string>(met) += "; run the same command again to take your seat back";
    }
    if (left) return std::nullopt;
    if (auto* why = std::get_if<std::string>(&met)) {
        // A refusal is read on the window a moment before it closes, and on standard error.
        if (!why->empty()) {
            window.aside().showNotice(*why + "\n(Escape leaves)");
            window.aside().waitAside(5000);
        }
        throw platform::net::NetError(*why);
    }
    window.aside().showNotice("");
    return std::move(std::get<Meeting>(met));
}

// The players at the window, in a match played online: the window's title shows the round trip
// to the other player, and how many watch, renewed about once a second.
class RoundTripTitle final : public platform::InputSource {
public:
    RoundTripTitle(platform::sdl::Window& window, const platform::Link& link)
        : window_(window), link_(link), room_(dynamic_cast<const session::RoomLink*>(&link)) {}
    ~RoundTripTitle() override { window_.aside().showTitle(kTitle); }
    bool next(platform::Outside& outside) override {
        const auto now = std::chrono::steady_clock::now();
        if (now >= due_) {
            due_ = now + std::chrono::seconds(1);
            // (Plain ASCII: X11 keeps no other title from a program in the C locale.)
            const int watchers = room_ ? room_->watchers() : 0;
            window_.aside().showTitle(kTitle + " - " + std::to_string(link_.roundTripMs()) + " ms" +
                                      (watchers > 0 ? " - " + std::to_string(watchers) + " watching" : ""));
        }
        return window_.next(outside);
    }

private:
    platform::sdl::Window& window_;
    const platform::Link& link_;
    const session::RoomLink* room_;
    std::chrono::steady_clock::time_point due_;
};

// One match on two machines, from the start menu on; how it ended, and the line for the player.
session::Lockstep::End playMatch(Meeting& meeting, const Options& options, platform::sdl::Window& window,
                                 platform::sdl::WindowMode mode, std::string& why) {
    // The automatic recording is a convenience: the game goes on without it.
    RecordingFile file(options.record.empty() ? automaticRecording() : options.record);
    Game game;
    SeatRules rules(game, meeting.seat);
    std::optional<RoundTripTitle> titled;
    if (!meeting.room.empty() && meeting.seat != session::kWatching) titled.emplace(window, *meeting.link);
    session::Lockstep::Setup setup =
        lockstepSetup(game, rules, meeting.seat, meeting.welcome,
                      {.live = true, .realTime = false, .fallBack = [&window](std::chrono::microseconds by) {
                           window.aside().fallBack(by);
                       }});
    // A seat taken back, or a match watched, replays the match so far at once.
    const bool watching = meeting.seat == session::kWatching;
    if (!meeting.history.empty()) {
        window.aside().showNotice("catching up");
        setup.caughtUp = [&window, watching](std::uint32_t) {
            window.aside().showNotice(watching ? "watching: Escape leaves" : "", std::chrono::seconds(3));
        };
    }
    setup.history = std::move(meeting.history);
    session::Lockstep lockstep(*meeting.link, titled ? static_cast<platform::InputSource&>(*titled) : window,
                               std::move(setup));
    const platform::Link& link = *meeting.link;
    lockstep.whileWaiting({[&window, &link](std::chrono::milliseconds waited) {
                               if (const std::string line = waitingLine(link, waited); !line.empty())
                                   window.aside().showNotice(line);
                               return window.aside().waitAside(2);
                           },
                           [&window] { window.aside().showNotice(""); }});
    // The last network game's recording is kept until the other machine's first inputs are in.
    RecordedRun run(lockstep, file, {BLIXO_VERSION, Game::kRules, modeWord(mode), ""}, digestOf(game),
                    tellPlayer(window), [&lockstep] { return lockstep.figures().ticks > 0; });
    platform::Machine machine(run, window);
    const auto ending = machine.run([&game] { game.start(); });
    lockstep.leave();
    run.finish(ending == platform::Machine::Ending::ProgramEnded);
    using End = session::Lockstep::End;
    why = lockstep.endMessage() +
          (lockstep.end() == End::Differs && run.kept() ? "; it is recorded in " + file.path() : "");
    return lockstep.end();
}

// One match on two machines; when the other player leaves or the connection is lost, the game
// goes on here as a game of its own, in which a host takes a new guest on his start menu.
int playOverNetwork(const Options& options, platform::sdl::WindowMode mode) {
    // A recording asked for that cannot be written is refused before anything starts.
    if (!options.record.empty()) {
        const RecordingFile asked(options.record);
        if (!asked.problem().empty()) return fail(asked.problem(), 1);
    }
    // A room server that cannot be named is said before any window opens.
    if (options.online || !options.watch.empty())
        if (const auto server = roomServer(options.server); std::holds_alternative<std::string>(server))
            return fail(std::get<std::string>(server), 1);
    auto window = openWindow(mode);
    // However the match ends here, the seat is no longer this machine's to take back (a crash
    // keeps it).
    std::optional<HeldSeat> held;
    struct Forget {
        std::optional<HeldSeat>& held;
        ~Forget() {
            if (held) held->forget();
        }
    } forget{held};
    std::optional<Meeting> meeting = meetOnScreen(options, *window, held);
    Options alone = options;
    alone.record.clear();
    while (meeting) {
        std::string why;
        using End = session::Lockstep::End;
        const End end = playMatch(*meeting, options, *window, mode, why);
        if (end == End::Playing || end == End::LeftHere) return 0;
        // The match is over for this machine: the player goes on with a game of his own.
        fail(why, 0);
        if (meeting->seat == session::kWatching) {
            // The watcher sees how it ended a moment before the window closes.
            window->aside().showNotice(why.empty() ? "the match is over" : why);
            window->aside().waitAside(3000);
            return 0;
        }
        if (meeting->seat != session::kHostSeat) {
            Game own;
            window->aside().startAgain();
            window->aside().showNotice(why, std::chrono::seconds(5));
            return play(own, alone, mode, window.get());
        }
        meeting->link->letGo();
        const std::string waiting = waitingNotice(options, meeting->room);
        for (;;) {
            Game own;
            window->aside().startAgain();
            OpenDoor door(
                *window, [&window](const std::string& notice) { window->aside().showNotice(notice); }, own,
                *meeting->link, waiting, why, !meeting->room.empty());
            const int status = play(own, alone, mode, window.get(), &door);
            if (!door.knocked) return status;
            bool left = false;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(6);
            if (welcomeNext(*meeting, std::uint32_t(platform::sdl::Window::localTimeOfDay()),
                            meetingOnScreen(*window, left, giveUp, waiting, options)))
                break;
            if (left) return 0;
            why = meeting->link->farewell().empty() ? "no one joined" : meeting->link->farewell();
        }
        window->aside().showNotice("");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cl = parseCommandLine({argv + 1, argv + argc}, BLIXO_VERSION);
    if (cl.exitStatus) {
        std::fputs(cl.message.c_str(), cl.toStderr ? stderr : stdout);
        return *cl.exitStatus;
    }
    const Options& o = cl.options;
    Game game;
    try {
        if (!o.host.empty() || !o.join.empty() || o.online || !o.watch.empty())
            return playOverNetwork(o, {o.scale, o.window});
        if (o.replay.empty()) return play(game, o, {o.scale, o.window});
        // The recording is read before any window opens: a bad file is named at once.
        session::Replay recording(o.replay, replayingProgram(game, BLIXO_VERSION));
        if (recording.over()) return fail(o.replay + ": " + recording.verdict().what, 2);
        return replay(game, recording, o.replay, {o.scale, o.window});
    } catch (const platform::sdl::Fatal& e) {
        return fail(e.what(), 1);
    } catch (const platform::net::NetError& e) {
        return fail(e.what(), 1);
    } catch (const session::Unrecordable& e) {
        return fail(std::string("the recording stopped: ") + e.what(), 1);
    }
}
