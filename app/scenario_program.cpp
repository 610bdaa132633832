/*
 * Runs the game from the driver's command line in three ways: under a script, under a script while
 * recording, or from a recording instead of a script. runScenario picks the way and makes a fresh
 * Game for it. The script paths turn that Game into a Program for a ScriptRunner. Recording puts a
 * Recorder between the script and the runner, and replaying hands a Replay to a bare Machine
 * through runReplay. Programs and replays refer into the Game, so it is declared before them and
 * outlives them.
 */
#include "app/scenario_program.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/recording_program.h"
#include "app/recording_update.h"
#include "opponent/opponent.h"
#include "platform/headless/script_words.h"
#include "session/block_writer.h"
#include "session/recorder.h"
#include "session/replay.h"

namespace {

using platform::headless::printable;
const char* const kUsage = "usage: blixo-scenario [FILE] | --record RECORDING [FILE] | --replay RECORDING [--update]\n";



// Runs the game under a replay headlessly, as fast as it can; returns the exit status.
int runReplay(Game& game, session::Replay& replay, const std::string& name, std::ostream& out, std::ostream& err,
              std::int64_t virtualTimeLimitMs) {
    long long passes = 0;
    // A replay can be over before any pass, and then no machine is built and its verdict is
    // reported with 0 passes.
    if (!replay.over()) {
        // The game's --computer option names the computer on the start menu.
        nameTheComputer(game, replay.header());
        platform::headless::Witness witness;
        platform::Machine machine(replay, witness);
        machine.endAtVirtualTime(virtualTimeLimitMs);
        const platform::Machine::Ending ending = machine.run([&game] { game.start(); });
        passes = machine.passes();
        // The replay learns here how the run ended, so this comes before the verdict is read
        // below.
        replay.end(ending, passes);
    }
    using Kind = session::Replay::Verdict::Kind;
    const session::Replay::Verdict& verdict = replay.verdict();
    // A bad file is an error, on `err` with status 2; other verdicts are results and go to `out`,
    // with 0 for agreement and 1 for the rest.
    if (verdict.kind == Kind::BadFile) {
        err << "blixo-scenario: " << printable(name, 200) << ": " << printable(verdict.what, 200) << "\n";
        return 2;
    }
    out << printable(replaySummary(verdict, passes, game)) << "\n";  // (a damaged tail may cite anything)
    out.flush();
    return verdict.kind == Kind::Agrees ? 0 : 1;
}

}  // namespace

bool openScript(const std::string& path, std::ifstream& file, std::ostream& err) {
    std::error_code ec;
    // Opening a folder for reading can succeed on Linux and only fail at the first read, which
    // would look like an empty script. With `ec` a missing path does not throw here; it falls
    // through to the open below.
    if (std::filesystem::is_directory(path, ec)) {
        err << "blixo-scenario: cannot read " << printable(path) << ": it is a folder\n";
        return false;
    }
    file.open(path);
    if (!file) {
        err << "blixo-scenario: cannot read " << printable(path) << "\n";
        return false;
    }
    return true;
}

// The closures and pointers in the program lead back into `game`, so `game` has to outlive the
// program and any runner it is moved into.
platform::headless::Program scriptProgram(Game& game) {
    platform::headless::Program program;
    program.forms = game.forms();
    program.defaultForm = &game.form1;
    HandOver& h = game.handOver;
    for (auto variable : {std::pair{"gspeed", &h.gspeed}, {"gname1", &h.gname1}, {"gname2", &h.gname2},
                          {"gscore1", &h.gscore1}, {"gscore2", &h.gscore2}}) {
        platform::Value* value = variable.second;  // a plain variable: clang 14 captures no bindings
        program.globals[variable.first] = {[value] { return *value; }, [value](const platform::Value& v) {
            *value = v;
            return std::string();
        }};
    }
    program.start = [&game] { game.start(); };
    program.substep = [&game] { game.form1.substep(); };
    program.pass = [&game] { game.form1.pass(); };
    program.computer.knows = knowsStrength;
    program.computer.hand = computerSeats();
    return program;
}

int recordScript(std::istream& script, std::ostream& recording, std::ostream& out, std::ostream& err) {
    Game game;
    platform::headless::Program program = scriptProgram(game);
    session::Recorder* notes = nullptr;  // the recorder, made once the runner is there to be wrapped
    // The runner takes the program before a recorder can exist, so this wrapper holds `notes` by
    // reference and finds the recorder once it is set below. The earlier `hand` is copied into the
    // closure first, so the wrapper calls that one and not itself.
    program.computer.hand = [&notes, hand = program.computer.hand](int player, const std::string& strength,
                                                                   std::uint64_t seed) {
        // The recording names the strength "normal" when the script gave none, while the seat
        // still gets the word as it came.
        notes->noteComputer(player, strength.empty() ? "normal" : strength, seed);
        hand(player, strength, seed);
    };
    platform::headless::ScriptRunner runner(std::move(program), script, out, err);
    session::BlockWriter writer(recording);
    session::Recorder recorder(runner.script(), writer, {BLIXO_VERSION, Game::kRules, "headless", ""}, digestOf(game));
    notes = &recorder;
    // From here the runner asks the recorder for its inputs, and the recorder asks the script.
    // This must precede run(), or inputs would go by unrecorded.
    runner.askThrough(recorder);
    try {
        const int status = runner.run();
        recorder.finish(runner.programEnded());
        return status;
    } catch (const session::Unrecordable& e) {
        err << "blixo-scenario: " << e.what() << "\n";
        return 2;
    }
}

int replayRecording(std::istream& recording, const std::string& name, std::ostream& out, std::ostream& err,
                    std::int64_t virtualTimeLimitMs) {
    Game game;
    session::Replay replay(recording, replayingProgram(game, BLIXO_VERSION));
    return runReplay(game, replay, name, out, err, virtualTimeLimitMs);
}

int runScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string option = args.empty() ? "" : args[0];
    if (option == "--replay" && args.size() == 2) {
        Game game;
        session::Replay replay(args[1], replayingProgram(game, BLIXO_VERSION));
        // The largest count of milliseconds that can be multiplied by kUnitsPerMs without
        // overflowing 64 bits, so in effect no limit.
        return runReplay(game, replay, args[1], out, err, INT64_MAX / platform::kUnitsPerMs);
    }
    if (option == "--replay" && args.size() == 3 && args[2] == "--update") return updateRecording(args[1], out, err);
    const bool record = option == "--record" && (args.size() == 2 || args.size() == 3);
    // `--record a.rec play.txt` has its script at index 2 and `play.txt` alone at index 0; when
    // that index is past the end, the script is read from `in`.
    const std::size_t scriptArg = record ? 2 : 0;
    if (option.starts_with("--") ? !record : args.size() > 1) {
        err << kUsage;
        return 2;
    }
    std::ifstream file;
    // The script is opened before the recording is truncated, so a mistyped script name leaves an
    // existing recording as it was.
    if (args.size() > scriptArg && !openScript(args[scriptArg], file, err)) return 2;
    std::istream& script = args.size() > scriptArg ? file : in;
    if (record) {
        std::ofstream recording(args[1], std::ios::binary | std::ios::trunc);
        const int status = recording ? recordScript(script, recording, out, err) : 2;
        // A stream that failed to open or to write stays failed, so this one test catches both,
        // and status 2 replaces the script's own.
        if (recording.flush()) return status;
        err << "blixo-scenario: cannot write " << printable(args[1]) << "\n";
        return 2;
    }
    Game game;
    platform::headless::ScriptRunner runner(scriptProgram(game), script, out, err);
    return runner.run();
}
