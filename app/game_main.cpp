// blixo-blaxo: the game in its full-screen window; it can record what is played, replay it, or
// play one match on two machines over the network.
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "app/command_line.h"
#include "app/recording_file.h"
#include "app/recording_program.h"
#include "app/window_front.h"
#include "look/look.h"
#include "platform/machine.h"
#include "platform/net_error.h"
#include "platform/sdl/window.h"
#include "play/lines.h"
#include "play/network_game.h"
#include "screens/game.h"
#include "session/recorder.h"
#include "session/replay.h"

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
// once the recording's file is known to be there (unless it is open already).
int playHere(Game& game, const Options& options, platform::sdl::WindowMode mode, platform::sdl::Window* open = nullptr) {
    RecordingFile file(options.record);
    if (!file.problem().empty()) return fail(file.problem(), 1);
    std::unique_ptr<platform::sdl::Window> opened;
    if (!open) open = (opened = openWindow(mode)).get();
    platform::sdl::Window& window = *open;
    RecordedRun run(window, file, {BLIXO_VERSION, Game::kRules, modeWord(mode), options.computer},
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

// The room server named, or else the build's own (BLIXO_DEFAULT_SERVER).
std::string serverNamed(const Options& options) {
    return options.server.empty() ? std::string(BLIXO_DEFAULT_SERVER) : options.server;
}

// Where the command line asks to meet the other machine.
play::Place placeOf(const Options& options) {
    if (options.online || !options.watch.empty())
        return {.hosting = options.room.empty() && options.watch.empty(),
                .host = {},
                .port = 0,
                .online = true,
                .server = serverNamed(options),
                .room = options.watch.empty() ? options.room : options.watch,
                .token = {},
                .watching = !options.watch.empty()};
    if (!options.host.empty())
        return {.hosting = true, .host = {}, .port = std::stoi(options.host), .online = false, .server = {}, .room = {},
                .token = {}, .watching = false};
    // (The command line writes the port out.)
    const std::size_t colon = options.join.rfind(':');
    return {.hosting = false,
            .host = options.join.substr(0, colon),
            .port = std::stoi(options.join.substr(colon + 1)),
            .online = false,
            .server = {},
            .room = {},
            .token = {},
            .watching = false};
}

// One match on two machines after another; when the other player leaves or the connection is
// lost, the game goes on here as a game of its own, in which a host takes a new guest on his
// start menu.
int playOverNetwork(const Options& options, platform::sdl::WindowMode mode) {
    // A recording asked for that cannot be written is refused before anything starts.
    if (!options.record.empty()) {
        const RecordingFile asked(options.record);
        if (!asked.problem().empty()) return fail(asked.problem(), 1);
    }
    const play::Place place = placeOf(options);
    // A room server that cannot be named is said before any window opens.
    if (place.online)
        if (const auto server = play::serverAt(place.server); std::holds_alternative<std::string>(server))
            return fail(std::get<std::string>(server), 1);
    auto window = openWindow(mode);
    WindowFront front(*window, options, modeWord(mode), kTitle, tellPlayer(*window));
    const play::Outcome outcome = play::playNetworkGame(front, place);
    if (!outcome.met) {
        if (outcome.why.empty()) return 0;  // the player left first
        // Told at once, and on the window a moment before it closes.
        fail(outcome.why, 0);
        window->aside().showNotice(outcome.why + "\n" + play::lines::closingIn(5));
        window->aside().waitAside(5000);
        return 1;
    }
    using End = session::Lockstep::End;
    if (outcome.end == End::Playing || outcome.end == End::LeftHere) return 0;
    if (outcome.seat == session::kWatching) {
        // The watcher sees how it ended a moment before the window closes.
        window->aside().showNotice(outcome.why + "\n" + play::lines::closingIn(3));
        window->aside().waitAside(3000);
        return 0;
    }
    // The guest plays on alone.
    Options alone = options;
    alone.record.clear();
    Game own;
    window->aside().startAgain();
    window->aside().showNotice(outcome.why, std::chrono::seconds(5));
    return playHere(own, alone, mode, window.get());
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
        if (o.replay.empty()) return playHere(game, o, {o.scale, o.window});
        // The recording is read before any window opens: a bad file is named at once.
        session::Replay recording(o.replay, replayingProgram(game, BLIXO_VERSION));
        if (recording.over()) return fail(o.replay + ": " + recording.verdict().what, 2);
        return replay(game, recording, o.replay, {o.scale, o.window});
    } catch (const platform::sdl::Fatal& e) {
        return fail(e.what(), 1);
    } catch (const platform::NetError& e) {
        return fail(e.what(), 1);
    } catch (const session::Unrecordable& e) {
        return fail(std::string("the recording stopped: ") + e.what(), 1);
    }
}
