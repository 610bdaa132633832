// Recordings: replaying a whole ninety-second match of the computer against itself, and what
// recording costs the game each pass (its digests and checks included), mean and 99th
// percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/recording_program.h"
#include "app/scenario_program.h"
#include "opponent/opponent.h"
#include "session/block_writer.h"
#include "session/recorder.h"

namespace {

// The match's ninety seconds of passes, less the last moments (its clock starts with play).
constexpr int kMatchPasses = 2650;

// The computer against itself over a whole match, one pass a line as the window paces it,
// then the results.
std::string matchScript() {
    std::string script = "clock 20:15:00\nclick Form4.Label2\nclick Form4.Image1\nwait 6000\n"
                         "computer 1 hard 11\ncomputer 2 normal 12\nwait 1000\n";
    for (int i = 0; i < kMatchPasses; ++i) script += "passes 1\n";
    return script + "wait 5000\n";
}

void BM_ReplayMatch(benchmark::State& state) {
    std::istringstream script(matchScript());
    std::ostringstream recording, out, err;
    if (recordScript(script, recording, out, err) != 0) return state.SkipWithError(err.str().c_str());
    const std::string file = recording.str();
    for (auto _ : state) {
        std::istringstream in(file);
        std::ostringstream said, errors;
        if (replayRecording(in, "match.rec", said, errors) != 0) return state.SkipWithError(said.str().c_str());
    }
    state.counters["bytes"] = double(file.size());
}
BENCHMARK(BM_ReplayMatch)->Unit(benchmark::kMillisecond);

// The window's pace: a level and NEXT, both players handed to the computer, then one pass a
// call until the match is over.
class Pace final : public platform::InputSource {
public:
    explicit Pace(session::Recorder*& recorder) : recorder_(recorder) {}
    bool playing() const { return step_ > 3; }
    bool next(platform::Outside& outside) override {
        using Kind = platform::Input::Kind;
        const int step = step_++;
        if (step == 0) {
            outside.send({Kind::Click, 0, "Form4.Label2"});
            outside.runPasses(1);
        } else if (step == 1) {
            outside.send({Kind::Click, 0, "Form4.Image1"});
            outside.runUntil(outside.now() + 6000 * platform::kUnitsPerMs);
        } else if (step == 2) {
            for (int player = 1; player <= 2; ++player) {
                recorder_->noteComputer(player, "hard", std::uint64_t(player));
                seats_.hand(player, opponent::Strength::Hard, std::uint64_t(player));
            }
            outside.runUntil(outside.now() + 1000 * platform::kUnitsPerMs);
        } else {
            return outside.runPasses(1);  // until the match is over
        }
        return true;
    }

private:
    session::Recorder*& recorder_;
    opponent::Seats seats_{{Game::keysOf(1), Game::keysOf(2)}};
    int step_ = 0;
};

// Times each call of the recorder while the match runs: the pass itself runs after the call.
class Stopwatch final : public platform::InputSource {
public:
    Stopwatch(platform::InputSource& recorder, const Pace& pace) : recorder_(recorder), pace_(pace) {}
    std::vector<double> micros;
    bool next(platform::Outside& outside) override {
        const auto start = std::chrono::steady_clock::now();
        const bool more = recorder_.next(outside);
        if (pace_.playing())
            micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        return more;
    }

private:
    platform::InputSource& recorder_;
    const Pace& pace_;
};

void BM_RecorderPerPass(benchmark::State& state) {
    std::vector<double> micros;
    std::ofstream file("/dev/null");  // written and flushed every virtual second, as a file is
    for (auto _ : state) {
        Game game;
        session::Recorder* recorder = nullptr;
        Pace pace(recorder);
        session::BlockWriter writer(file);
        session::Recorder recording(pace, writer, {"1.0.0", Game::kRules, "window", ""}, digestOf(game));
        recorder = &recording;
        Stopwatch stopwatch(recording, pace);
        platform::headless::Witness witness;
        platform::Machine machine(stopwatch, witness);
        recording.finish(machine.run([&game] { game.start(); }) == platform::Machine::Ending::ProgramEnded);
        micros.insert(micros.end(), stopwatch.micros.begin(), stopwatch.micros.end());
    }
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    state.counters["passes"] = double(micros.size());
    state.counters["mean_us"] = micros.empty() ? 0 : sum / double(micros.size());
    state.counters["p99_us"] = micros.empty() ? 0 : micros[micros.size() * 99 / 100];
    state.counters["max_us"] = micros.empty() ? 0 : micros.back();
}
BENCHMARK(BM_RecorderPerPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
