// What recording costs the real game each pass, in its window: the game runs as with --record
// FILE, and a stopwatch on either side of the recorder takes the time it spends itself (its
// digests, checks and writes), without the window's waiting beneath it. The stopwatch reads the
// monotonic clock, which costs some 30 ns here where the thread's CPU clock costs 2 µs; the
// recorder never sleeps, so its time is CPU time (or more, should it be preempted). On leaving
// (Escape, EXIT) it prints the cost per pass of play and of its digests alone: median,
// percentiles and most.
// Run by tools/bench-recording.sh.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/recording_program.h"
#include "look/look.h"
#include "platform/machine.h"
#include "platform/sdl/window.h"
#include "screens/game.h"
#include "session/block_writer.h"
#include "session/recorder.h"

namespace {

long long nanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A source that passes on what another does and adds up the thread's CPU time it takes.
class Stopwatch final : public platform::InputSource {
public:
    explicit Stopwatch(platform::InputSource& inner) : inner_(inner) {}
    Stopwatch(const Stopwatch&) = delete;
    long long spent = 0;
    bool next(platform::Outside& outside) override {
        const long long t0 = nanos();
        const bool more = inner_.next(outside);
        spent += nanos() - t0;
        return more;
    }

private:
    platform::InputSource& inner_;
};

// The recorder's own share of each call made while a loop runs: one a pass.
class PassCosts final : public platform::InputSource {
public:
    PassCosts(Stopwatch& recorder, Stopwatch& window) : recorder_(recorder), window_(window) {}
    std::vector<long long> costs;
    bool next(platform::Outside& outside) override {
        const long long before = recorder_.spent - window_.spent;
        const bool inLoop = outside.inLoop();
        const bool more = recorder_.next(outside);
        if (inLoop) costs.push_back(recorder_.spent - window_.spent - before);
        return more;
    }

private:
    Stopwatch& recorder_;
    Stopwatch& window_;
};

// Median, 90th, 95th and 99th percentiles and the most, in microseconds.
std::string spread(std::vector<long long> ns) {
    std::sort(ns.begin(), ns.end());
    auto at = [&ns](double share) { return double(ns[std::size_t(share * double(ns.size() - 1))]) / 1000; };
    char line[160];
    std::snprintf(line, sizeof line, "median %.1f us, p90 %.1f us, p95 %.1f us, p99 %.1f us, most %.1f us", at(0.5),
                  at(0.9), at(0.95), at(0.99), double(ns.back()) / 1000);
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: recording_window RECORDING\n", stderr);
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    Game game;
    platform::sdl::Window window("Blixo-Blaxo!", look::pictures(), look::faces(), look::kIcon);
    Stopwatch windowTime(window);
    std::vector<long long> digestCosts;
    session::BlockWriter writer(file);
    session::Recorder recorder(windowTime, writer, {"bench", Game::kRules, "full", ""},
                               [&digestCosts, digest = digestOf(game)] {
                                   const long long t0 = nanos();
                                   auto d = digest();
                                   digestCosts.push_back(nanos() - t0);
                                   return d;
                               });
    Stopwatch recorderTime(recorder);
    PassCosts passes(recorderTime, windowTime);
    platform::Machine machine(passes, window);
    recorder.finish(machine.run([&game] { game.start(); }) == platform::Machine::Ending::ProgramEnded);
    if (passes.costs.empty() || digestCosts.empty()) return 1;
    std::printf("recording's CPU a pass over %zu passes: %s\n", passes.costs.size(), spread(passes.costs).c_str());
    std::printf("its %zu digests: %s\n", digestCosts.size(), spread(digestCosts).c_str());
    return 0;
}
