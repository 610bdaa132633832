// Long random play through the scenario driver: both players' key storms, Space, clicks on
// every screen, LEVEL, NEXT, PLAY and MENU, and now and then Escape or EXIT, over more than a
// thousand matches of virtual time. Whenever the program waits for the next line the rules
// of play are checked: positions finite and on the canvas (a mallet at most one step beyond
// it), scores never falling, at most one game loop, and every wait over on time.
// Seeded (BLIXO_RANDOM_SEED), so a failure repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/scenario_program.h"
#include "platform/screens.h"
#include "screens/game.h"

namespace {

using platform::Control;

constexpr int kMatches = 1000;
constexpr float kCanvasWidth = 12000, kCanvasHeight = 9000;

const std::vector<std::string> kPlayerKeys = {
    "W", "S", "A", "D", "Q", "E", "Z", "C",                                      // left player
    "Up", "Down", "Left", "Right", "Home", "PageUp", "End", "PageDown",          // right player
    "Space", "Space", "Return", "Tab", "Shift", "X", "7"};

// Writes the script line by line as the program asks for it, and checks the rules of play
// each time it asks (it is then parked at a give-way or idle).
class RandomPlayer : public std::streambuf {
public:
    RandomPlayer(Game& game, std::mt19937_64& rng, int matchesToPlay) : game_(game), rng_(rng), goal_(matchesToPlay) {}
    void attach(platform::headless::ScriptRunner& runner) { runner_ = &runner; }

    int matches = 0;
    long long steps = 0;
    double score1 = 0, score2 = 0;  // the highest seen: the match scores run on from match to match
    std::string failure;
    std::string script;  // this run's lines so far, to replay a failure in blixo-scenario

protected:
    int_type underflow() override {
        if (!failure.empty() || !check() || matches >= goal_) return traits_type::eof();
        line_ = nextLine();
        recent_.push_back(line_);
        if (recent_.size() > 12) recent_.pop_front();
        line_ += '\n';
        script += line_;
        ++steps;
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(line_[0]);
    }

private:
    bool fail(const std::string& what) {
        std::string lines;
        for (const auto& l : recent_) lines += "\n  " + l;
        failure = "after step " + std::to_string(steps) + ": " + what + "; the last lines:" + lines;
        return false;
    }

    bool within(const Control& c, float margin, const char* what) {
        float left = c.Left, top = c.Top;
        if (!std::isfinite(left) || !std::isfinite(top))
            return fail(std::string(what) + " at a position that is no number");
        if (left < -margin || top < -margin || left + float(c.Width) > kCanvasWidth + margin ||
            top + float(c.Height) > kCanvasHeight + margin)
            return fail(std::string(what) + " off the canvas at " + std::to_string(left) + "," + std::to_string(top));
        return true;
    }

    bool check() {
        // One game loop at most. The menu's disc loop may run inside the last give-way of a
        // game loop that the match clock has ended (MENU clicked at once), but never in a match.
        const int loops = runner_->loopsInProgress();
        platform::Form* front = platform::screens().front();
        const bool inMatch = front == &game_.form1 || front == &game_.form2;
        if (loops > (inMatch ? 1 : 2)) return fail(std::to_string(loops) + " loops at once");
        if (waitEnd_ >= 0 && runner_->now() != waitEnd_) return fail("a wait ended at the wrong moment");
        waitEnd_ = -1;
        auto& m = game_.form1;
        double s1 = m.score1.toNumber(), s2 = m.score2;
        if (s1 < score1 || s2 < score2) return fail("a score fell");
        score1 = s1;
        score2 = s2;
        if (m.loaded()) {
            // The puck never lies wholly off the canvas (it is served again when it would).
            if (!within(*m.b, std::max(float(m.b->Width), float(m.b->Height)), "the puck")) return false;
            if (!std::isfinite(m.x) || !std::isfinite(m.y)) return fail("the puck's velocity is no number");
            if (!within(*m.l, float(std::fabs(m.rl) / 4), "the left mallet")) return false;
            if (!within(*m.r, float(std::fabs(m.rr) / 4), "the right mallet")) return false;
        }
        if (game_.form4.loaded()) {
            const Control& disc = *game_.form4.find("b");
            float step = float(std::max(std::fabs(game_.form4.spx.toNumber()), std::fabs(game_.form4.spy.toNumber())));
            if (!within(disc, step, "the menu's disc")) return false;
        }
        bool results = game_.form6.loaded();
        if (results && !resultsShown_) ++matches;
        resultsShown_ = results;
        return true;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    std::string waitLine(int most) {
        int ms = pick(most + 1);
        waitEnd_ = runner_->now() + std::int64_t(ms) * platform::kUnitsPerMs;
        return "wait " + std::to_string(ms);
    }

    std::string clickAny(platform::Form& form) {
        const auto& controls = form.controls();
        const Control& c = *controls[std::size_t(pick(int(controls.size())))];
        return "click " + form.name() + "." + c.name;
    }

    std::string keyLine() {
        // Rarely Escape, which ends the program wherever the focus lies.
        const std::string key = chance(0.00002) ? "Escape" : kPlayerKeys[std::size_t(pick(int(kPlayerKeys.size())))];
        return (chance(0.55) ? "press " : "release ") + key;
    }

    std::string nextLine() {
        platform::Form* front = platform::screens().front();
        const std::string screen = front ? front->name() : "";
        if (chance(0.4)) return waitLine(screen == "Form5" ? 2000 : 150);
        if (screen == "Form4") {
            switch (pick(8)) {
            case 0: return "click Form4.Label" + std::to_string(1 + pick(3));
            case 1: return "click Form4.Text" + std::to_string(1 + pick(4));
            case 2: return "type \"Ann" + std::to_string(pick(100)) + "\"";
            case 3: return chance(0.01) ? "click Form4.Image3" : "click Form4.Image1";  // HELP or NEXT
            case 4: return chance(0.002) ? "click Form4.Image2" : "click Form4.Image1";  // EXIT or NEXT
            default: return keyLine();
            }
        }
        if (screen == "Form6") {
            switch (pick(5)) {
            case 0: return "click Form6.Image1";  // PLAY
            case 1: return "click Form6.Image2";  // MENU
            case 2: return chance(0.005) ? "click Form6.Image3" : "click Form6.Image1";  // EXIT or PLAY
            default: return keyLine();
            }
        }
        if (screen == "Form1" && runner_->loopsInProgress() > 0 && chance(0.05))
            return "passes " + std::to_string(1 + pick(10));
        if ((screen == "Form1" || screen == "Form2") && chance(0.02)) {
            std::string click = clickAny(*front);
            if (click != "click Form4.Image2" && click != "click Form6.Image3") return click;
        }
        return keyLine();
    }

    Game& game_;
    std::mt19937_64& rng_;
    const int goal_;
    platform::headless::ScriptRunner* runner_ = nullptr;
    std::string line_;
    std::deque<std::string> recent_;
    std::int64_t waitEnd_ = -1;
    bool resultsShown_ = false;
};

TEST(RandomPlay, AThousandMatchesKeepTheRulesOfPlay) {
    const char* seedText = std::getenv("BLIXO_RANDOM_SEED");
    const unsigned long long seed = seedText ? std::strtoull(seedText, nullptr, 10) : 20261214;
    std::mt19937_64 rng(seed);
    int matches = 0, runs = 0;
    long long steps = 0;
    while (matches < kMatches) {
        // Escape and EXIT end the program; play goes on in a fresh one, as a player starts it again.
        Game game;
        RandomPlayer player(game, rng, kMatches - matches);
        std::istream script(&player);
        std::ostringstream out, err;
        platform::headless::ScriptRunner runner(scriptProgram(game), script, out, err);
        player.attach(runner);
        int status = runner.run();
        ++runs;
        matches += player.matches;
        steps += player.steps;
        if (!player.failure.empty()) std::ofstream("random_play_failure.scn") << player.script;
        ASSERT_EQ(player.failure, "") << "seed " << seed << ", run " << runs
                                      << "; its script is in random_play_failure.scn";
        ASSERT_EQ(status, 0) << "seed " << seed << ", run " << runs << ": " << err.str();
        ASSERT_TRUE(matches >= kMatches || out.str() == "ended\n") << "seed " << seed << ": " << out.str();
    }
    std::cout << matches << " matches in " << runs << " runs, " << steps << " steps (seed " << seed << ")\n";
}

}  // namespace
