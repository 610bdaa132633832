// blixo-blaxo: the game in its full-screen window; it can record what is played, or replay it.
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>

#include "app/command_line.h"
#include "app/recording_program.h"
#include "platform/machine.h"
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

// The players play; with a recorder, what they do is written down as it goes.
int play(Game& game, const Options& options, platform::sdl::WindowMode mode) {
    std::ofstream file;
    if (!options.record.empty()) {
        file.open(options.record, std::ios::binary | std::ios::trunc);
        if (!file) return fail("cannot write the recording " + options.record + ": check the folder and its permissions", 1);
    }
    platform::sdl::Window window("Blixo-Blaxo!", look::pictures(), look::faces(), look::kIcon, mode);
    std::optional<session::Recorder> recorder;
    if (file.is_open())
        recorder.emplace(window, file, session::Header{BLIXO_VERSION, Game::kRules, modeWord(mode), options.computer},
                         digestOf(game));
    platform::Machine machine(recorder ? static_cast<platform::InputSource&>(*recorder) : window, window);
    ComputerHand hand = computerSeats();
    const auto ending = machine.run([&] {
        if (!options.computer.empty()) {
            game.form4.computerName = "Computer";
            const std::uint64_t seed = std::random_device{}();
            hand(2, options.computer, seed);
            if (recorder) recorder->noteComputer(2, options.computer, seed);
        }
        game.start();
    });
    if (recorder) {
        recorder->finish(ending == platform::Machine::Ending::ProgramEnded);
        if (!file.flush()) return fail("could not write all of the recording " + options.record + " (is the disk full?)", 1);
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
        if (o.replay.empty()) return play(game, o, {o.scale, o.window});
        // The recording is read before any window opens: a bad file is named at once.
        session::Replay recording(o.replay, replayingProgram(game, BLIXO_VERSION));
        if (recording.over()) return fail(o.replay + ": " + recording.verdict().what, 2);
        return replay(game, recording, o.replay, {o.scale, o.window});
    } catch (const platform::sdl::Fatal& e) {
        return fail(e.what(), 1);
    } catch (const session::Unrecordable& e) {
        return fail(std::string("the recording stopped: ") + e.what(), 1);
    }
}
