// The scenario driver's contract: printing, exit status, script errors and the end of a run.
#include <gtest/gtest.h>

#include <sstream>

#include "app/scenario_program.h"
#include "platform/headless/headless.h"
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
