// What recording costs the real game each pass, in its window: the game runs as with --record
// FILE, and a stopwatch on either side of the recorder takes the thread's CPU time it spends
// itself (its digests, checks and writes), without the window's waiting beneath it. On leaving
// (Escape, EXIT) it prints the cost per pass of play: median, 99th percentile and most.
// Run by tools/bench-recording.sh.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "app/recording_program.h"
#include "look/look.h"
#include "platform/machine.h"
#include "platform/sdl/window.h"
#include "screens/game.h"
#include "session/recorder.h"

namespace {

long long threadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A source that passes on what another does and adds up the thread's CPU time it takes.
class Stopwatch final : public platform::InputSource {
public:
    explicit Stopwatch(platform::InputSource& inner) : inner_(inner) {}
    long long spent = 0;
    bool next(platform::Outside& outside) override {
        const long long t0 = threadNanos();
        const bool more = inner_.next(outside);
        spent += threadNanos() - t0;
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
    session::Recorder recorder(windowTime, file, {"bench", Game::kRules, "full", ""}, digestOf(game));
    Stopwatch recorderTime(recorder);
    PassCosts passes(recorderTime, windowTime);
    platform::Machine machine(passes, window);
    recorder.finish(machine.run([&game] { game.start(); }) == platform::Machine::Ending::ProgramEnded);
    std::vector<long long>& c = passes.costs;
    if (c.empty()) return 1;
    std::sort(c.begin(), c.end());
    auto at = [&c](double share) { return double(c[std::size_t(share * double(c.size() - 1))]) / 1000; };
    std::printf("recording's CPU a pass over %zu passes: median %.1f us, p99 %.1f us, most %.1f us\n", c.size(),
                at(0.5), at(0.99), double(c.back()) / 1000);
    return 0;
}
