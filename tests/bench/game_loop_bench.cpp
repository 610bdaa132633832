// One pass of the game loop (five sub-steps of every rink, face and edge test and both mallets'
// steps) with the puck in play and both mallets moving.
#include <benchmark/benchmark.h>

#include "platform/platform.h"
#include "screens/game.h"

namespace {

// Time stands still, cues are dropped: only the rules are measured.
class QuietBackend : public platform::Backend {
public:
    std::int64_t now() override { return 0; }
    void giveWay() override {}
    void runIdle() override {}
    int clockSecond() override { return 25; }
    void playCue(const std::string&) override {}
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string&) override {}
};

void BM_GamePass(benchmark::State& state) {
    QuietBackend quiet;
    platform::setBackend(&quiet);
    Game game;
    game.handOver.gspeed = platform::Value::number(400);
    game.form1.load();
    auto& m = game.form1;
    for (auto _ : state) {
        state.PauseTiming();
        // Back to a rally in the middle of the rink every so often, so the puck stays in play.
        if (m.b->Left < 1000 || m.b->Left > 11000 || m.x == 0) {
            m.b->Left = 6000;
            m.b->Top = 4000;
            m.x = 300;
            m.y = 170;
        }
        m.run = m.RUNR = true;
        m.DIR = m.l->Top > 6000 ? "UR" : "DR";
        m.DIR2 = m.r->Top > 6000 ? "UL" : "DL";
        state.ResumeTiming();
        m.pass();
    }
}
BENCHMARK(BM_GamePass);

}  // namespace

BENCHMARK_MAIN();
