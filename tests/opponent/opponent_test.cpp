// The computer opponent: whole matches against a key-masher and against itself, its reaction,
// the goal pause, the driver's computer line and the locked name box.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/scenario_program.h"
#include "screens/game.h"
#include "tests/opponent/matches.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome runScript(const std::string& script, const std::string& computerName = "") {
    Game game;
    game.form4.computerName = computerName;
    std::istringstream in(script);
    std::ostringstream out, err;
    platform::headless::ScriptRunner runner(scriptProgram(game), in, out, err);
    int status = runner.run();
    return {status, out.str(), err.str()};
}

// The match screen after the intro, the puck resting where no mallet reaches it.
const char* kMatch =
    "click Form4.Label2\nclick Form4.Image1\nwait 6000\n"
    "set b.Left 6000\nset b.Top 4000\n";

struct SeriesCase {
    const char* computer;
    const char* other;
    double least;  // the share of matches it must win
};

void PrintTo(const SeriesCase& c, std::ostream* os) { *os << c.computer << " against " << c.other; }

class Series : public testing::TestWithParam<SeriesCase> {};

// 200 ninety-second matches at level 2, seeds fixed, the computer on either side by turns.
TEST_P(Series, WinsItsShareAndPlaysLikeAPerson) {
    const SeriesCase& c = GetParam();
    matches::Series s = matches::series(c.computer, c.other, 200, 1);
    EXPECT_GE(s.rate(), c.least) << s.wins << " wins, " << s.losses << " losses";
    for (std::size_t i = 0; i < s.reports.size(); ++i) {
        const matches::MatchReport& r = s.reports[i];
        ASSERT_EQ(r.status, 0) << "match " << i << ": " << r.error;
        const matches::SideReport& me = r.side[0];
        EXPECT_TRUE(me.moved) << "match " << i;
        EXPECT_LE(me.longestPush, 60) << "match " << i << ": held a key against a limit";
        EXPECT_LE(me.mostChangesPerSecond, 10) << "match " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Matches, Series,
                         testing::Values(SeriesCase{"easy", "masher", 0.80}, SeriesCase{"normal", "masher", 0.95},
                                         SeriesCase{"hard", "masher", 0.98}, SeriesCase{"hard", "normal", 0.65},
                                         SeriesCase{"normal", "easy", 0.65}),
                         [](const testing::TestParamInfo<SeriesCase>& i) {
                             return std::string(i.param.computer) + "_against_" + i.param.other;
                         });

// The puck sets off from the middle towards the right goal, low: the computer's first key
// change comes after its strength's reaction time (easy 330 ms, normal 250 ms, hard 110 ms),
// a pass or two later for seeing the puck's motion, and never before 100 ms.
TEST(Computer, ReactsAfterItsStrengthsDelay) {
    struct Case {
        const char* strength;
        int earliest, latest;  // passes of 33 ms after the puck set off
    };
    for (const Case& c : {Case{"easy", 10, 13}, Case{"normal", 8, 9}, Case{"hard", 4, 6}}) {
        std::string script = std::string(kMatch) + "computer 2 " + c.strength + " 5\nwait 3000\nprint RUNR DIR2\n";
        script += "set b.Left 4500\nset b.Top 6500\nset x 200\nset y 0\n";
        for (int n = 0; n < 15; ++n) script += "passes 1\nprint RUNR DIR2\n";
        Outcome r = runScript(script);
        ASSERT_EQ(r.status, 0) << c.strength << ": " << r.err;
        std::istringstream lines(r.out);
        std::string settled, line;
        std::getline(lines, settled);
        int changedAt = 0;
        for (int n = 1; std::getline(lines, line) && !changedAt; ++n)
            if (line != settled) changedAt = n;
        EXPECT_NE(changedAt, 0) << c.strength << " never reacted";
        EXPECT_GE(changedAt, c.earliest) << c.strength;
        EXPECT_LE(changedAt, c.latest) << c.strength;
    }
}

TEST(Computer, ClosesTheGoalPauseAfterABreath) {
    Outcome r = runScript(std::string(kMatch) +
                          "computer 2 normal 1\nwait 500\n"
                          "set b.Left 900\nset b.Top 3000\nset x -600\nwait 100\n"
                          "expect-screens Form2+ Form1+ focus=Form2.Picture1\n"
                          "wait 900\nexpect-screens Form2+ Form1+ focus=Form2.Picture1\n"
                          "wait 1000\nexpect-screens Form1+ focus=Form1.l\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Computer, SameScriptSameMatch) {
    std::string script = std::string(kMatch) + "computer 1 hard 3\ncomputer 2 easy 4\nwait 20000\n"
                                               "print l.Left l.Top r.Left r.Top b.Left b.Top score1 score2\n";
    Outcome a = runScript(script), b = runScript(script);
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
}

TEST(Computer, GivenBackReleasesItsKey) {
    // Two computers start the match themselves. The puck put resting in the right half: the
    // computer goes for it. A first run finds a pass at which it holds a key (runs repeat).
    const std::string start = std::string(kMatch) +
                              "computer 1 easy\ncomputer 2\nwait 2000\nset b.Left 9000\nset b.Top 1200\n";
    std::string probe = start;
    for (int n = 0; n < 30; ++n) probe += "passes 1\nprint RUNR\n";
    Outcome seen = runScript(probe);
    ASSERT_EQ(seen.status, 0) << seen.err;
    std::size_t at = seen.out.find("RUNR=True");
    ASSERT_NE(at, std::string::npos) << "it never went for the puck";
    auto passes = std::to_string(std::count(seen.out.begin(), seen.out.begin() + long(at), '\n') + 1);
    Outcome r = runScript(start + "passes " + passes + "\nexpect RUNR True\ncomputer 2 off\nexpect RUNR False\n"
                                  "passes 5\nexpect RUNR False\ncomputer 1 off\nexpect run False\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

TEST(Computer, MalformedLinesAreScriptErrors) {
    for (const char* line : {"computer\n", "computer 3\n", "computer 2 wild\n", "computer 2 hard x\n",
                             "computer 2 hard 1 2\n", "computer 1 off 123456789012345678901\n"}) {
        Outcome r = runScript(std::string(line) + "print gspeed\n");
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_EQ(r.err.rfind("line 1: ", 0), 0u) << line << r.err;
    }
}

TEST(StartMenu, TheComputersNameBoxCannotBeEdited) {
    Outcome r = runScript(
        "expect Form4.Text3.Text \"Computer\"\n"
        "click Form4.Text3\ntype \"Bob\"\npress End\npress 8\npress Home\npress 46\nwait 0\n"
        "expect Form4.Text3.Text \"Computer\"\nexpect-screens Form4+ focus=Form4.Text3\n"
        "click Form4.Text1\ntype \"Ann\"\nclick Form4.Image1\nwait 0\n"
        "expect gname1 \"Ann\"\nexpect gname2 \"Computer \"\n",
        "Computer");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
