// One pass of the game loop (five sub-steps of every rink, face and edge test and both mallets'
// steps) with the puck in play and both mallets moving.
#include <benchmark/benchmark.h>

#include "tests/bench/bench_backend.h"
#include "screens/game.h"

namespace {

void BM_GamePass(benchmark::State& state) {
    bench::Stage stage;
    Game game;
    game.handOver.gspeed = platform::Value::number(400);
    game.form1.load();
    auto& m = game.form1;
    for (auto _ : state) {
        state.PauseTiming();
        bench::keepRally(m);
        m.run = m.RUNR = true;
        using platform::Direction;
        m.DIR = m.l->Top > 6000 ? Direction::UpRight : Direction::DownRight;
        m.DIR2 = m.r->Top > 6000 ? Direction::UpLeft : Direction::DownLeft;
        state.ResumeTiming();
        m.pass();
    }
}
BENCHMARK(BM_GamePass);

}  // namespace

BENCHMARK_MAIN();
