/*
 * Writes a whole match as a text script, runs it through the headless driver and judges both
 * players from the printed text alone. The script prints two lines per pass and then one line of
 * scores, and the reader takes the values by position, so the two must change together. One seed
 * settles every random choice of a match. A series plays such matches on consecutive seeds and
 * tallies them from the computer's side.
 */
#include "tests/opponent/matches.h"

#include <cstdio>
#include <deque>
#include <sstream>
#include <utility>

#include "app/scenario_program.h"
#include "opponent/opponent.h"
#include "screens/game.h"

namespace matches {

namespace {

constexpr int kPasses = 2650;  // the match's ninety seconds, less the last moments
const char* kKeys[2][8] = {{"W", "S", "A", "D", "Q", "E", "Z", "C"},
                           {"Up", "Down", "Left", "Right", "Home", "PageUp", "End", "PageDown"}};

std::string script(const std::string (&players)[2], std::uint64_t seed) {
    opponent::Dice dice(seed);
    std::ostringstream s;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", 9 + int(dice.next() % 10), int(dice.next() % 60),
                  int(dice.next() % 60));
    s << "clock " << clock << "\nclick Form4.Label2\nclick Form4.Image1\nwait 6000\n";
    bool masher[2];
    for (int p = 0; p < 2; ++p) {
        masher[p] = players[p] == "masher";
        // Seed 3 gives the two players 21 and 22, so computers never share a seed, within a match
        // or between neighbouring ones.
        if (!masher[p]) s << "computer " << p + 1 << " " << players[p] << " " << seed * 7 + std::uint64_t(p) << "\n";
    }
    // A masher starts the match at once; two computers start it themselves.
    if (masher[0] || masher[1])
        s << "press " << kKeys[masher[0] ? 0 : 1][dice.next() % 8] << "\n";
    else
        s << "wait 1000\n";
    for (int n = 0; n < kPasses; ++n) {
        for (int p = 0; p < 2; ++p) {
            // A computer's turn draws nothing; a masher acts in about one pass in five.
            if (!masher[p] || dice.next() % 5) continue;
            const char* key = kKeys[p][dice.next() % 8];
            // Three times in four a press; a release may name a key that is not held.
            s << (dice.next() % 4 ? "press " : "release ") << key << "\n";
        }
        s << "passes 1\nprint l.Left l.Top run r.Left r.Top RUNR\nprint DIR DIR2 Form2.Picture1.Visible\n";
    }
    s << "wait 5000\nprint score2 score1\n";
    return s.str();
}

// Reads "NAME=VALUE NAME=VALUE ..." into the values in order.
std::vector<std::string> values(const std::string& line) {
    std::vector<std::string> v;
    std::istringstream in(line);
    // A word without "=" is kept whole, since npos + 1 wraps to 0.
    for (std::string w; in >> w;) v.push_back(w.substr(w.find('=') + 1));
    return v;
}

int goals(const std::string& v) { return v == "Empty" ? 0 : std::stoi(v); }

}  // namespace

MatchReport play(const std::string& player1, const std::string& player2, std::uint64_t seed) {
    const std::string players[2] = {player1, player2};
    Game game;
    std::istringstream in(script(players, seed));
    std::ostringstream out, err;
    MatchReport report;
    {
        platform::headless::ScriptRunner runner(scriptProgram(game), in, out, err);
        report.status = runner.run();
    }
    report.error = err.str();

    struct Watch {
        std::string place, flag, dir;
        int still = 0;
        std::deque<int> changes;  // passes at which the held keys changed, the last thirty passes
    } watch[2];
    std::istringstream lines(out.str());
    std::string line;
    for (int pass = 0; std::getline(lines, line); ++pass) {
        // This line ends the reading; score2 holds player 1's goals and score1 player 2's.
        if (line.rfind("score2=", 0) == 0) {
            auto v = values(line);
            report.side[0].goals = goals(v[0]);
            report.side[1].goals = goals(v[1]);
            break;
        }
        std::string dirs;
        // Output that stops early leaves the goals at 0; the status and error tell why.
        if (!std::getline(lines, dirs)) break;
        auto v = values(line), d = values(dirs);
        for (int p = 0; p < 2; ++p) {
            Watch& w = watch[p];
            SideReport& r = report.side[p];
            std::string place = v[3 * p] + "," + v[3 * p + 1], flag = v[3 * p + 2];
            bool held = flag == "True";
            if (held && place == w.place) {
                // Counts passes in a row; a move or a release starts again from 0.
                r.longestPush = std::max(r.longestPush, ++w.still);
            } else {
                w.still = 0;
                if (held && !w.place.empty()) r.moved = true;
            }
            // The goal pause lets go of every key by itself.
            bool pause = d[2] != "unloaded";
            // A flag and a direction changing in the same pass count once, and a new direction
            // with no key held does not count. The first pass has nothing to compare with.
            if (!w.place.empty() && !pause && (flag != w.flag || (held && d[p] != w.dir))) w.changes.push_back(pass);
            while (!w.changes.empty() && w.changes.front() <= pass - 30) w.changes.pop_front();
            // A change at pass 10 still counts at pass 39 and is dropped at pass 40.
            r.mostChangesPerSecond = std::max(r.mostChangesPerSecond, int(w.changes.size()));
            w.place = place;
            w.flag = flag;
            w.dir = d[p];
        }
    }
    return report;
}

Series series(const std::string& computer, const std::string& other, int count, std::uint64_t firstSeed) {
    Series s;
    for (int i = 0; i < count; ++i) {
        std::uint64_t seed = firstSeed + std::uint64_t(i);
        int side = i % 2 ? 0 : 1;  // the computer's player, 0 for player 1
        MatchReport r = side ? play(other, computer, seed) : play(computer, other, seed);
        // Puts the computer first whichever side it played; the tallies below rely on it.
        if (side == 1) std::swap(r.side[0], r.side[1]);
        ++s.matches;
        // A draw adds to neither wins nor losses, yet lowers the rate.
        if (r.side[0].goals > r.side[1].goals) ++s.wins;
        if (r.side[0].goals < r.side[1].goals) ++s.losses;
        s.reports.push_back(std::move(r));
    }
    return s;
}

}  // namespace matches
