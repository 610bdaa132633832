// The scenario driver's contract: printing, exit status, script errors and the end of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/scenario_program.h"
#include "platform/value.h"
#include "screens/game.h"

namespace {

struct Outcome {
    int status;
    std::string out, err;
};

Outcome runScript(const std::string& script) {
    Game game;
    std::istringstream in(script);
    std::ostringstream out, err;
    platform::headless::ScriptRunner runner(scriptProgram(game), in, out, err);
    int status = runner.run();
    return {status, out.str(), err.str()};
}

TEST(ValueText, ShortestDecimalForms) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{0, "0"},       {3, "3"},         {-50, "-50"},           {5950.5, "5950.5"},
                 {200.0 / 3, "66.66666666666667"}, {0.001, "0.001"},      {1e22, "1e+22"},
                 {123456789012345.0, "123456789012345"}, {-0.0, "0"}};
    for (const Case& c : cases) EXPECT_EQ(platform::formatNumber(c.v), c.text) << c.v;
    EXPECT_EQ(platform::formatSingle(0.1f), "0.1");
    EXPECT_EQ(platform::Value().toText(), "");
    EXPECT_EQ(platform::Value::text("Bob \"B\"").toScript(), "\"Bob \\\"B\\\"\"");
    EXPECT_EQ(platform::Value::colour(platform::rgb(255, 255, 0)).toScript(), "#FFFF00");
}

TEST(Driver, PrintsNamesInTheirForms) {
    Outcome r = runScript(
        "print gspeed Form4.sp Form4.halt Form4.Label3.ForeColor Form4.Text1.Text Form1.b.Left\n"
        "cues\nscreens\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "gspeed=Empty Form4.sp=200 Form4.halt=False Form4.Label3.ForeColor=#FFFFFF Form4.Text1.Text=\"\" "
              "Form1.b.Left=unloaded\ncues:\nscreens: Form4+ focus=Form4.Text1\n");
}

TEST(Driver, FailedExpectationsAreReportedAndTheRunGoesOn) {
    Outcome r = runScript("expect Form4.sp 300\nexpect Form4.sp 200.0005\nexpect-cues t.wav\nexpect Form1.x 0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "FAIL line 1: Form4.sp is 200, expected 300\nFAIL line 3: cues is [], expected [t.wav]\n");
}

TEST(Driver, ScriptErrorsStopTheRun) {
    const char* scripts[] = {
        "frobnicate\n",                  // unknown command
        "print nosuchname\n",            // unknown name
        "set Form4.sp abc\n",            // malformed value
        "# comment\n\npasses 2x\n",      // malformed number
        "click Form4.Image1\nwait 100\npasses 1\n",  // the menu loop has ended
        "set Form1.b.Left 5\n",          // a property of an unloaded screen
        "press NoSuchKey\n",
    };
    for (const char* s : scripts) {
        Outcome r = runScript(std::string(s) + "print gspeed\n");
        EXPECT_EQ(r.status, 2) << s;
        EXPECT_EQ(r.out.find("gspeed="), std::string::npos) << s;
        EXPECT_EQ(r.err.rfind("line ", 0), 0u) << s;
    }
}

// Values are read exactly: what a property cannot hold is a script error naming the line.
TEST(Driver, ValuesOutOfRangeAreScriptErrors) {
    const std::string intro = "click Form4.Image1\nwait 0\n";  // the intro screen and its timer
    struct Case {
        std::string script;
        int status;
        const char* says;  // on standard error when the status is 2, on standard output otherwise
    } cases[] = {
        {"set Form4.b.Left nan\n", 2, "line 1: not a finite number: nan"},
        {"\nset Form4.b.Top -inf\n", 2, "line 2: not a finite number: -inf"},
        {"set Form4.sp infinity\n", 2, "not a finite number"},
        {"expect Form4.sp nan\n", 2, "not a finite number"},
        {"set Form4.b.Left 1e39\n", 2, "too large for a position"},
        {"set Form4.b.Width 1e400\n", 2, "number out of range"},
        {"set Form4.Label3.ForeColor -1\n", 2, "out of range"},
        {"set Form4.Label3.ForeColor 1e20\n", 2, "too large"},
        {"set Form4.Label3.ForeColor 16777216\n", 2, "too large"},
        {"set Form4.Label3.ForeColor 2.5\n", 2, "not a whole number"},
        {"set Form4.Label3.ForeColor True\n", 2, "out of range"},
        {"set Form4.halt 40000\n", 2, "too large"},
        {"set Form4.halt -40000\n", 2, "out of range"},
        {intro + "set Form5.Timer1.Interval 1e300\n", 2, "line 3: Form5.Timer1.Interval: too large"},
        {intro + "set Form5.Timer1.Interval -1\n", 2, "out of range"},
        {"wait 99999999999999999999999\n", 2, "too large"},
        {"passes 3000000000\n", 2, "too large"},
        {"press 256\n", 2, "too large"},
        {"clock 12:00:00x\n", 2, "malformed time"},
        // Whole numbers of any length are whole numbers.
        {intro + "wait 1000000000\nscreens\n", 0, "screens: Form6+"},  // the match is long over
        {"wait 0000000000000000000000000100\nprint Form4.sp\n", 0, "Form4.sp=200\n"},
        {"set Form4.Label3.ForeColor 16777215\nprint Form4.Label3.ForeColor\n", 0, "#FFFFFF"},
        {"set Form4.Label3.ForeColor #00FF00\nprint Form4.Label3.ForeColor\n", 0, "#00FF00"},
        {"set Form4.halt -32768\nprint Form4.halt\n", 0, "Form4.halt=True"},
        {intro + "set Form5.Timer1.Interval 2147483647\nprint Form5.Timer1.Interval\n", 0, "=2147483647"},
        {"set Form4.b.Left 3.4e38\nprint Form4.b.Left\n", 0, "Form4.b.Left=3.4e+38"},
        {"press 000065\nwait 0\nprint Form4.Text1.Text\n", 0, "Form4.Text1.Text=\"\""},
    };
    for (const Case& c : cases) {
        Outcome r = runScript(c.script);
        EXPECT_EQ(r.status, c.status) << c.script << r.err;
        EXPECT_NE((c.status == 2 ? r.err : r.out).find(c.says), std::string::npos) << c.script << r.out << r.err;
    }
}

// A script error quotes at most the first 80 characters of a line, however long the line.
TEST(Driver, ErrorLinesStayShort) {
    const std::vector<std::string> lines = {"frob" + std::string(5'000'000, 'x'),
                                            "set Form4.Text1.Text \"" + std::string(1000, 'y'),
                                            "set Form4.b.Left " + std::string(1000, '9'),
                                            "set " + std::string(1000, 'z') + " 1"};
    for (const std::string& line : lines) {
        Outcome r = runScript(line + "\nprint gspeed\n");
        EXPECT_EQ(r.status, 2) << line.substr(0, 40);
        EXPECT_EQ(r.err.rfind("line 1: ", 0), 0u) << r.err.substr(0, 200);
        EXPECT_LE(r.err.size(), 100u) << r.err.substr(0, 200);
    }
    // A line of blanks that are not spaces or tabs is a blank line too.
    EXPECT_EQ(runScript("\v\f\nprint gspeed\n").out, "gspeed=Empty\n");
}

// Whatever bytes a script holds, an error line shows control characters, DEL and what is not
// UTF-8 as \xHH, keeps printable text as it is, and is cut between whole characters.
TEST(Driver, ErrorLinesQuoteWhatATerminalWouldObey) {
    const std::string e = "\xc3\xa9";  // é
    std::string manyE, shownControls;
    for (int i = 0; i < 50; ++i) manyE += e;
    for (int i = 0; i < 15; ++i) shownControls += "\\x01";  // as many as 80 bytes hold
    struct Case {
        std::string script;
        std::string err;
    } cases[] = {
        {"frob\x1b[2J\n", "line 1: unknown command frob\\x1b[2J\n"},
        {"press \x7f\n", "line 1: unknown key \\x7f\n"},
        {"print caf" + e + "\xff\xc3\n", "line 1: unknown name caf" + e + "\\xff\\xc3\n"},
        {"print \xc2\x9b\xed\xa0\x80\n", "line 1: unknown name \\xc2\\x9b\\xed\\xa0\\x80\n"},  // C1, surrogate
        {"frob" + std::string(40, '\x01') + "\n", "line 1: unknown command frob" + shownControls + "...\n"},
        {"print " + manyE + "\n", "line 1: unknown name " + manyE.substr(0, 2 * 33) + "...\n"},
    };
    for (const Case& c : cases) {
        Outcome r = runScript(c.script + "print gspeed\n");
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// The command line: a script that cannot be read is an error naming it, as printable text.
TEST(Driver, UnreadableScriptFilesAreErrors) {
    const auto folder = std::filesystem::path(testing::TempDir()) / "scripts\x1b[31m";
    std::filesystem::create_directories(folder);
    const std::string missing = (folder / "none.scn").string();
    const std::string kUsage = "usage: blixo-scenario [FILE] | --record RECORDING [FILE] | --replay RECORDING [--update]\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{folder.string()}, "blixo-scenario: cannot read " + folder.parent_path().string() + "/scripts\\x1b[31m: it is a folder\n"},
        {{missing}, "blixo-scenario: cannot read " + folder.parent_path().string() + "/scripts\\x1b[31m/none.scn\n"},
        {{"a.scn", "b.scn"}, kUsage},
        {{"--replay", "a.rec", "--updates"}, kUsage},
        {{"--update", "a.rec"}, kUsage},
    };
    for (const Case& c : cases) {
        std::istringstream in("print gspeed\n");
        std::ostringstream out, err;
        EXPECT_EQ(runScenario(c.args, in, out, err), 2) << c.err;
        EXPECT_EQ(err.str(), c.err);
        EXPECT_EQ(out.str(), "");
    }
    std::filesystem::remove_all(folder);
    // Standard input when no file is named.
    std::istringstream in("print gspeed\n");
    std::ostringstream out, err;
    EXPECT_EQ(runScenario({}, in, out, err), 0);
    EXPECT_EQ(out.str(), "gspeed=Empty\n");
}

TEST(Driver, EndedProgramStopsReading) {
    Outcome r = runScript("click Form4.Image2\nwait 0\nprint gspeed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ended\n");
    Outcome failed = runScript("expect Form4.sp 1\nclick Form4.Image2\nwait 0\n");
    EXPECT_EQ(failed.status, 1);
}

TEST(Driver, TimersTickAtTheEndOfAWaitAndPassesTakeOnePeriodEach) {
    Outcome r = runScript(
        "click Form4.Image1\nwait 5999\nscreens\nwait 1\nscreens\n"
        "press D\nwait 0\nprint l.Left\npasses 2\nprint l.Left\nwait 100\nprint l.Left\n");
    EXPECT_EQ(r.status, 0);
    // 100 ms at 30 passes a second hold three more passes.
    EXPECT_EQ(r.out,
              "screens: Form5+ focus=none\nscreens: Form1+ focus=Form1.l\n"
              "l.Left=2240\nl.Left=3240\nl.Left=3840\n");
}

}  // namespace
