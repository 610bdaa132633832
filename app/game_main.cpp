// blixo-blaxo: the game in its full-screen window; it can record what is played, replay it, or
// play one match on two machines over the network.
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>

#include "app/command_line.h"
#include "app/network_mode.h"
#include "app/recording_file.h"
#include "app/recording_program.h"
#include "platform/machine.h"
#include "platform/net/enet_link.h"
#include "platform/sdl/window.h"
#include "screens/game.h"
#include "session/recorder.h"
#include "session/replay.h"
#include "look/look.h"

namespace {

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
    platform::sdl::Window window("Blixo-Blaxo!", look::pictures(), look::faces(), look::kIcon,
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
    return std::make_unique<platform::sdl::Window>("Blixo-Blaxo!", look::pictures(), look::faces(), look::kIcon, mode);
}

// Tells the player at once: a line on standard error, and a notice on the screen for a while.
RecordedRun::Tell tellPlayer(platform::sdl::Window& window) {
    return [&window](const std::string& line, const std::string& notice) {
        fail(line, 0);
        window.showNotice(notice, std::chrono::seconds(5));
    };
}

// The players play; with --record, what they do is written down as it goes. The window opens
// once the recording's file is known to be there (unless it is open already).
int play(Game& game, const Options& options, std::unique_ptr<platform::sdl::Window> open, platform::sdl::WindowMode mode) {
    RecordingFile file(options.record);
    if (!file.problem().empty()) return fail(file.problem(), 1);
    if (!open) open = openWindow(mode);
    platform::sdl::Window& window = *open;
    RecordedRun run(window, file, {BLIXO_VERSION, Game::kRules, modeWord(mode), options.computer}, digestOf(game),
                    tellPlayer(window));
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

// Waits for a guest, or reaches the host, while the window shows how it goes; nothing when the
// player left meanwhile.
std::optional<Meeting> meetOnScreen(const Options& options, platform::sdl::Window& window) {
    Place place;
    std::string waiting;
    if (!options.host.empty()) {
        place = {.hosting = true, .host = {}, .port = std::stoi(options.host)};
        std::string addresses;
        for (const std::string& a : platform::net::localAddresses()) addresses += (addresses.empty() ? "" : ", ") + a;
        waiting = "waiting for the other player\non UDP port " + options.host + (addresses.empty() ? "" : " at " + addresses) +
                  "\n(Escape leaves)";
    } else {
        // (The command line writes the port out.)
        const std::size_t colon = options.join.rfind(':');
        place = {.hosting = false, .host = options.join.substr(0, colon), .port = std::stoi(options.join.substr(colon + 1))};
        waiting = "joining the game at " + options.join + "\n(Escape leaves)";
    }
    window.showNotice(waiting);
    bool left = false;
    const auto giveUp = std::chrono::steady_clock::now() + kGuestTries;
    const MeetingView view{[&] {
                               left = left || window.waitAside(0);
                               return !left && (place.hosting || std::chrono::steady_clock::now() < giveUp);
                           },
                           [&](const std::string& why) {
                               std::fprintf(stderr, "blixo-blaxo: a guest was refused: %s\n", why.c_str());
                               window.showNotice("a guest was refused: " + why + "\n\n" + waiting);
                           }};
    auto met = meet(place, std::uint32_t(platform::sdl::Window::localTimeOfDay()), view);
    if (left) return std::nullopt;
    if (auto* why = std::get_if<std::string>(&met)) throw platform::net::NetError(*why);
    window.showNotice("");
    return std::move(std::get<Meeting>(met));
}

// One match on two machines; when the other player leaves or the connection is lost, the game
// goes on here as a game of its own.
int playOverNetwork(const Options& options, platform::sdl::WindowMode mode) {
    // A recording asked for that cannot be written is refused before anything starts; the
    // automatic one is a convenience, and the game goes on without it.
    RecordingFile file(options.record.empty() ? automaticRecording() : options.record);
    if (!options.record.empty() && !file.problem().empty()) return fail(file.problem(), 1);
    auto window = openWindow(mode);
    std::optional<Meeting> meeting = meetOnScreen(options, *window);
    if (!meeting) return 0;
    Game game;
    SeatRules rules(game, meeting->seat);
    session::Lockstep lockstep(*meeting->link, *window,
                               lockstepSetup(game, rules, meeting->seat, meeting->welcome,
                                             {.live = true, .realTime = false,
                                              .fallBack = [&window](std::chrono::microseconds by) { window->fallBack(by); }}));
    lockstep.whileWaiting({[&window](std::chrono::milliseconds waited) {
                               if (waited >= std::chrono::milliseconds(250)) window->showNotice("waiting for the other player");
                               return window->waitAside(2);
                           },
                           [&window] { window->showNotice(""); }});
    // The last network game's recording is kept until the other machine's first inputs are in.
    RecordedRun run(lockstep, file, {BLIXO_VERSION, Game::kRules, modeWord(mode), ""}, digestOf(game), tellPlayer(*window),
                    [&lockstep] { return lockstep.figures().ticks > 0; });
    platform::Machine machine(run, *window);
    const auto ending = machine.run([&game] { game.start(); });
    lockstep.leave();
    run.finish(ending == platform::Machine::Ending::ProgramEnded);
    using End = session::Lockstep::End;
    const End end = lockstep.end();
    if (end == End::Playing || end == End::LeftHere) return 0;
    // The match is over for this machine: the player goes on with a game of his own.
    const std::string why = lockstep.endMessage() + (end == End::Differs && run.kept() ? "; it is recorded in " + file.path() : "");
    fail(why, 0);
    Game own;
    window->startAgain();
    window->showNotice(why, std::chrono::seconds(5));
    Options alone = options;
    alone.record.clear();
    return play(own, alone, std::move(window), mode);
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
        if (!o.host.empty() || !o.join.empty()) return playOverNetwork(o, {o.scale, o.window});
        if (o.replay.empty()) return play(game, o, nullptr, {o.scale, o.window});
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
