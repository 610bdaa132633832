// The computer opponent's cost per pass (one turn: looking at the screen, deciding, pressing
// keys) at each strength, with the puck in play; then its win rates over whole matches.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "opponent/opponent.h"
#include "platform/platform.h"
#include "screens/game.h"
#include "tests/bench/bench_backend.h"
#include "tests/opponent/matches.h"

namespace {

void BM_ComputerTurn(benchmark::State& state) {
    // Time moves on one pass a turn. The game loop never runs inside a key press here (running
    // stays False), so only the computer and the key handlers are measured.
    bench::Stage stage;
    std::int64_t now = 0;
    Game game;
    game.handOver.gspeed = platform::Value::number(400);
    game.form1.show();
    auto& m = game.form1;
    opponent::Seats seats({Game::keysOf(1), Game::keysOf(2)});
    seats.hand(2, opponent::Strength(state.range(0)), 1);
    for (auto _ : state) {
        state.PauseTiming();
        bench::keepRally(m);
        m.pass();
        // A goal's pause is closed at once, and the loop is kept from running in a key press.
        game.form2.close();
        m.running = platform::Value::boolean(false);
        now += platform::kPassPeriod;
        state.ResumeTiming();
        seats.takeTurns(now);
    }
    state.SetLabel(state.range(0) == 0 ? "easy" : state.range(0) == 1 ? "normal" : "hard");
}
BENCHMARK(BM_ComputerTurn)->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nWin rates over 200 matches (90 s, level 2, seeds 1 to 200, sides by turns):\n");
    const char* pairs[][2] = {{"easy", "masher"}, {"normal", "masher"}, {"hard", "masher"},
                              {"hard", "normal"}, {"normal", "easy"}, {"hard", "easy"}};
    for (auto& p : pairs) {
        matches::Series s = matches::series(p[0], p[1], 200, 1);
        int goalsFor = 0, goalsAgainst = 0;
        for (auto& r : s.reports) goalsFor += r.side[0].goals, goalsAgainst += r.side[1].goals;
        std::printf("  %-6s against %-6s  wins %5.1f%%  losses %5.1f%%  goals %.1f : %.1f a match\n", p[0], p[1],
                    100 * s.rate(), 100.0 * s.losses / s.matches, double(goalsFor) / s.matches,
                    double(goalsAgainst) / s.matches);
    }
    return 0;
}
