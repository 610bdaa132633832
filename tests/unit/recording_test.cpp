// Recordings: a run recorded through the driver replays to the same digests, a damaged or
// foreign file is refused with a message naming what is wrong, and a replay that drifts from
// its recording says at which pass and in what.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "app/recording_program.h"
#include "app/scenario_program.h"
#include "platform/input_words.h"
#include "platform/machine.h"
#include "screens/game.h"
#include "session/block_writer.h"
#include "session/recorder.h"
#include "session/replay.h"
#include "rules/state_hash.h"
#include "tests/recording_files.h"

namespace {

// A stretch of a real match: a level, both names, the computers scoring at both ends, and a
// key pressed and released by hand.
const char* const kMatch =
    "clock 17:40:02\nclick Form4.Label2\ntype \"Ann\"\npress Tab\nclick Form4.Text3\ntype \"Bob\"\n"
    "click Form4.Image1\nwait 6000\ncomputer 1 hard 7\ncomputer 2 easy 8\nwait 1000\npasses 300\n"
    "press W\npasses 1\nrelease W\npasses 200\nprint score1 score2\n";

// The tests in this file read status as 0 for a replay that agrees, also one cut short, 1 for one
// that differs from its recording, and 2 for a file that is refused.
struct Replayed {
    int status;
    std::string out, err;
    std::string lastLine() const {
        // Trailing newlines are skipped first, so "ab\ncd\n" gives end = 4 and the substring (3,
        // 2), "cd". With no earlier newline rfind gives npos, whose + 1 wraps to 0 and whose
        // subtraction gives end + 1, so a single line comes back whole. Output that is empty or
        // only newlines gives "".
        const auto end = out.find_last_not_of('\n');
        return end == std::string::npos ? "" : out.substr(out.rfind('\n', end) + 1, end - out.rfind('\n', end));
    }
};

// Plays a script through the driver and returns the recording's text. A failed run is reported
// through EXPECT, which does not stop the test, so the caller still gets whatever was written.
// What the script itself printed goes to `printed` when the caller wants it.
std::string record(const std::string& script, std::string* printed = nullptr) {
    std::istringstream in(script);
    std::ostringstream recording, out, err;
    EXPECT_EQ(recordScript(in, recording, out, err), 0) << err.str();
    if (printed) *printed = out.str();
    return recording.str();
}

// The name "match.rec" opens no file: the text comes from the stream, and the name only shows up
// in messages, where FilesThatCannotBeReplayedSayWhy expects it.
Replayed replay(const std::string& recording) {
    std::istringstream in(recording);
    std::ostringstream out, err;
    const int status = replayRecording(in, "match.rec", out, err);
    return {status, out.str(), err.str()};
}

// Only the first occurrence is changed, so `from` must be long enough to pick out the intended
// line. A missing `from` fails the test and hands the text back as it was, so a case that edits
// nothing does not pass unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The pass and the lines of the digests of a recording.
std::vector<std::string> digests(const std::string& recording) {
    // Lines keep the order of the file, so index 1 is the second digest and back() the last. The
    // rfind at position 0 is a test for the prefix, not a search through the line.
    std::vector<std::string> found;
    std::istringstream in(recording);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("# state ", 0) == 0) found.push_back(line);
    return found;
}

// The pass of a recording's last digest.
std::string lastPass(const std::string& recording) {
    // "# state " is 8 characters, so the pass starts at 8 and ends at the next space: in "# state
    // 15 score=0-0" that space is at 10, which leaves 2 characters, "15".
    const auto states = digests(recording);
    return states.empty() ? "none" : states.back().substr(8, states.back().find(' ', 8) - 8);
}

// The match is played once for the whole suite and shared by its tests, which get it by const
// reference and edit copies. A test that changed it would make the results of the others depend on
// their order.
class Recording : public testing::Test {
protected:
    // One call fills both statics: the recording's text and, in printed_, the scores the script
    // printed at its end.
    static void SetUpTestSuite() { match_ = new std::string(record(kMatch, &printed_)); }
    static void TearDownTestSuite() { delete match_; }
    static const std::string& match() { return *match_; }
    static std::string* match_;
    static std::string printed_;
};
std::string* Recording::match_ = nullptr;
std::string Recording::printed_;

TEST_F(Recording, AMatchReplaysAsItWasPlayed) {
    // What crossed the seam, as script lines.
    for (const char* line : {"# blixo-blaxo recording 1\n# version " BLIXO_VERSION "\n# rules 1\n# window headless\n",
                             "clock 17:40:02\n", "type \"Ann\"\n", "press Tab\n", "computer 1 hard 7\n",
                             "computer 2 easy 8\n", "wait 6000\n", "passes 300\n", "release W\n", "# end inputs\n"})
        EXPECT_NE(match().find(line), std::string::npos) << line;
    // Later tests take digests()[1] and count on it lying inside the match, before the last one;
    // three digests make sure of that.
    const auto states = digests(match());
    ASSERT_GE(states.size(), 3u);
    const std::string last = states.back();
    const std::string passes = lastPass(match());

    const Replayed first = replay(match());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.lastLine().rfind("replay: agrees over " + passes + " passes, score ", 0), 0u) << first.out;
    EXPECT_EQ(first.err, "");
    // A second replay in the same process must print the same text, which shows that nothing is
    // carried over from the first one's Game.
    const Replayed second = replay(match());
    EXPECT_EQ(second.out, first.out);

    // The recording is a scenario script too, which plays the same match.
    std::string printedAgain;
    // The print line is added again because a recording holds inputs, not prints. Had the first
    // one been kept, printedAgain would hold the scores twice and the comparison below would fail.
    const std::string again = record(match() + "print score1 score2\n", &printedAgain);
    EXPECT_EQ(printedAgain, printed_);
    // The whole digest line is compared, so pass, score, puck and hash must agree, not just the
    // printed scores.
    EXPECT_EQ(digests(again).back(), last);
}

// The summary gives the scores as the screens show them, player 1's (on the left) first: in
// the match, and on the results screen once it is over.
TEST(ReplaySummary, ReadsAsTheScreensDo) {
    const std::string match = "clock 17:40:02\nclick Form4.Image1\nwait 6000\ncomputer 1 hard 7\ncomputer 2 easy 8\n"
                              "wait 1000\npasses 300\n";
    struct Case {
        std::string name, script, leftAndRight;
    } cases[] = {
        {"in the match", match + "passes 1200\n", "print Form1.Label2.Caption Form1.Label1.Caption\n"},
        {"after the match", match + "wait 100000\nexpect-screens Form6+ Form2+ focus=none\n",
         "print Form6.Label3.Caption Form6.Label2.Caption\n"},
    };
    // The script ends by printing the two captions, the left one first, from the same moment at
    // which the recording stops. The summary of its replay is therefore held against what the
    // screen showed then.
    for (const Case& c : cases) {
        std::string shown;
        const std::string recording = record(c.script + c.leftAndRight, &shown);
        // Form1.Label2.Caption="A" Form1.Label1.Caption="B": A-B, the left one first.
        const auto caption = [&shown](std::size_t from) {
            // Takes the text between the first two quotes at or after `from`. Starting at 0 gives
            // the first caption; starting at the first space gives the second, which works as long
            // as the first caption holds no space.
            const std::size_t open = shown.find('"', from) + 1;
            return shown.substr(open, shown.find('"', open) - open);
        };
        const std::string left = caption(0), right = caption(shown.find(' '));
        // Two equal scores would let a summary with the sides swapped pass, so the match has to
        // give different ones.
        ASSERT_FALSE(left.empty() || right.empty() || left == right) << c.name << ": " << shown;
        EXPECT_EQ(replay(recording).lastLine(), "replay: agrees over " + lastPass(recording) + " passes, score " + left + "-" + right)
            << c.name;
    }
}

TEST_F(Recording, FilesThatCannotBeReplayedSayWhy) {
    // The seed is fixed and the standard lays down the sequence of mt19937, so the noise is the
    // same on each run and platform.
    std::mt19937 noise(1);
    std::string bytes(3000, '\0');
    for (char& b : bytes) b = char(noise());
    const std::string& m = match();
    // Changes the lowest bit of one byte, such as 'h' to 'i' or 'B' to 'C'. The length and the
    // line breaks stay as they were, so the line numbers in the expected messages hold.
    const auto flipped = [&](std::size_t at) {
        std::string s = m;
        s[at] ^= 1;
        return s;
    };
    const std::size_t body = m.find("clock"), check = m.find("# check ", body) + 9;
    // The edits wrapped in withTrueChecks are expected to fail for what the line says, not for a
    // wrong check, so they test the later rules. Of the cuts, 10 characters end inside the first
    // line, which is 26 long with its newline, and 40 end inside the second: the first is no
    // recording at all, the second a truncated one.
    struct Case {
        std::string name, file, message;
    } cases[] = {
        {"empty", "", "empty"},
        {"noise", bytes, "not a recording"},
        {"a text", "Dear Ann,\nthe match is on Sunday.\n", "not a recording"},
        {"a later format", replaced(m, "recording 1", "recording 2"), "a recording in format 2, this program reads format 1"},
        {"a byte of the header", flipped(m.find("headless")), "damaged at line 5: the lines before this check are not as written"},
        {"a byte of the body", flipped(m.find("Bob")), "damaged at line 14: the lines before this check are not as written"},
        {"a byte of a check", flipped(check), "damaged at line 14: the lines before this check are not as written"},
        {"a check that is no number", replaced(m, m.substr(check - 1, 8), "1a2b3c4g"), "damaged at line 14: a malformed check"},
        {"cut in the magic line", m.substr(0, 10), "not a recording"},
        {"cut in the header", m.substr(0, 40), "truncated"},
        {"cut before the header's check", m.substr(0, m.find("# check")), "truncated"},
        {"another version", tests::withTrueChecks(replaced(m, "# version " BLIXO_VERSION, "# version 0.9")),
         "made by version 0.9, this is " BLIXO_VERSION},
        {"other rules", tests::withTrueChecks(replaced(m, "# rules 1", "# rules 2")), "made under other rules (2, these are 1)"},
        {"an unknown line", tests::withTrueChecks(replaced(m, "press Tab\n", "press Tab\nshout Tab\n")), "damaged at line 10: an unknown line"},
        {"a key of no name", tests::withTrueChecks(replaced(m, "press Tab", "press Tabulator")), "damaged at line 9: a malformed key"},
        {"a wait beyond a day", tests::withTrueChecks(replaced(m, "wait 6000", "wait 86400001")), "damaged at line 13: a malformed wait"},
        {"a line over 4 KB", tests::withTrueChecks(replaced(m, "type \"Ann\"", "type \"" + std::string(5000, 'A') + "\"")),
         "damaged at line 8: a line longer than 4 KB"},
    };
    for (const Case& c : cases) {
        const Replayed r = replay(c.file);
        EXPECT_EQ(r.status, 2) << c.name;
        // Nothing may be printed for a refused file, not even part of a replay; the reason goes to
        // the error stream alone.
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "blixo-scenario: match.rec: " + c.message + "\n") << c.name;
    }
    // A megabyte of lines with no check among them.
    std::string unchecked = m.substr(0, body);
    while (unchecked.size() < 1100 * 1024) unchecked += "passes 1\n";
    const Replayed r = replay(unchecked);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(": no check within 1 MB\n"), std::string::npos) << r.err;
}

// Damage anywhere in a file is named before any of it runs (the window opens no replay of
// it), even where the replay would have differed first.
TEST_F(Recording, DamageAnywhereIsNamedBeforeTheReplayStarts) {
    const std::string& m = match();
    const std::string second = digests(m)[1];
    // Puts a 9 before the recorded score, so 1-0 would become 91-0, and makes the checks agree
    // again. The file is then sound to read, and only running it can show the difference.
    const std::string differing = tests::withTrueChecks(replaced(m, second, replaced(second, "score=", "score=9")));
    // The file ends in a newline, so the number of newlines is also the number of the last line.
    // That line is the last block's check, and "# end inputs" is the line before it, hence lines -
    // 1 for the unknown line.
    const std::size_t lines = std::size_t(std::count(m.begin(), m.end(), '\n'));
    const std::string atTheEnd = "damaged at line " + std::to_string(lines) + ": the lines before this check are not as written";
    const std::string unknownLine = "damaged at line " + std::to_string(lines - 1) + ": an unknown line";
    const auto path = std::filesystem::path(testing::TempDir()) / "damaged.rec";
    struct Case {
        std::string name, file, what;
    } cases[] = {
        {"a byte of the last block", replaced(m, "# end inputs", "# end inpuus"), atTheEnd},
        {"after a digest that differs", replaced(differing, "# end inputs", "# end inpuus"), atTheEnd},
        {"a last line of no meaning, checked", tests::withTrueChecks(replaced(m, "# end inputs", "# end inpuus")), unknownLine},
    };
    for (const Case& c : cases) {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before Replay opens it by its path.
        std::ofstream(path, std::ios::binary) << c.file;
        // Both ways in, a path and a stream, have to give the same verdict.
        for (bool fromFile : {true, false}) {
            Game game;
            std::istringstream stream(c.file);
            const session::Replay::Program program = replayingProgram(game, BLIXO_VERSION);
            const auto replay = fromFile ? std::make_unique<session::Replay>(path.string(), program)
                                         : std::make_unique<session::Replay>(stream, program);
            // No machine is made here and no pass is run: the verdict must stand as soon as the
            // constructor returns. The second case also holds a digest that differs, and the
            // damage after it still has to be what is named.
            EXPECT_TRUE(replay->over()) << c.name;
            EXPECT_EQ(replay->verdict().kind, session::Replay::Verdict::Kind::BadFile) << c.name;
            EXPECT_EQ(replay->verdict().what, c.what) << c.name;
        }
    }
    std::filesystem::remove(path);
    // Read through and back, a sound file replays as it did.
    EXPECT_EQ(replay(differing).lastLine().rfind("replay: differs at pass ", 0), 0u) << replay(differing).out;
}

// A game killed or a file cut leaves whole blocks and whole lines, which still agree.
TEST_F(Recording, ACutRecordingAgreesAsFarAsItGoes) {
    const std::string& m = match();
    // The place just after the first check that follows "passes 300", so this cut falls exactly
    // between two blocks.
    const std::size_t afterCheck = m.find('\n', m.find("# check", m.find("passes 300"))) + 1;
    // The other cuts fall inside a block. "passes " is 7 characters, so + 8 leaves "passes 3",
    // which looks like a complete line but has no newline, and + 5 leaves "passe", which is no
    // line at all.
    for (std::size_t cut : {m.size() * 6 / 10, afterCheck, m.find("passes 300") + 8, m.find("passes 200") + 5}) {
        const Replayed r = replay(m.substr(0, cut));
        // A cut is no failure: the status is 0, and only the words "cut short" in the last line
        // tell it from a complete recording.
        EXPECT_EQ(r.status, 0) << cut << r.err;
        EXPECT_NE(r.lastLine().find(", cut short"), std::string::npos) << cut << ": " << r.out;
        EXPECT_EQ(r.lastLine().rfind("replay: agrees over ", 0), 0u) << r.out;
    }
}

// A recording that says otherwise than the game now does: the first digest that differs, with
// its pass and what differs, or an end that comes elsewhere.
TEST_F(Recording, ADifferenceIsNamedWithItsPass) {
    const std::string& m = match();
    const auto states = digests(m);
    const std::string second = states[1];  // after the computers' first goals
    // Cuts the fields out by position. In "# state 30 score=1-0 puck=none" the pass is the 2
    // characters from 8; "score=" is at 11 and the next space at 20, so the score has 20 - 11 - 6
    // = 3 characters. The hash is the last field and runs to the end of the line.
    const std::string pass = second.substr(8, second.find(' ', 8) - 8);
    const std::string score = second.substr(second.find("score=") + 6, second.find(' ', second.find("score=")) - second.find("score=") - 6);
    const std::string hash = second.substr(second.find("hash=") + 5);
    // Each edit touches one field of the second digest. A 1 put before the pass turns 350 into
    // 1350, a pass the replay has not reached at that point, and a digest without its hash counts
    // as a difference, not as one field less to compare.
    struct Case {
        std::string edited, what;
    } cases[] = {
        {replaced(second, "score=" + score, "score=9-9"), "differs at pass " + pass + ": score is " + score + ", recorded 9-9"},
        {replaced(second, "hash=" + hash, "hash=0123456789abcdef"), "differs at pass " + pass + ": state hash differs"},
        {replaced(second, "# state " + pass, "# state 1" + pass),
         "differs at pass 1" + pass + ": the replay is at pass " + pass},
        {replaced(second, " hash=" + hash, ""), "differs at pass " + pass + ": hash is not recorded"},
    };
    for (const Case& c : cases) {
        // The checks are made true again, otherwise the file would be refused with status 2 before
        // any digest was compared.
        const Replayed r = replay(tests::withTrueChecks(replaced(m, second, c.edited)));
        EXPECT_EQ(r.status, 1) << c.what << r.err;
        EXPECT_EQ(r.lastLine(), "replay: " + c.what);
        EXPECT_EQ(replay(tests::withTrueChecks(replaced(m, second, c.edited))).out, r.out);
    }

    // The program ended by EXIT, and the recording goes on; the inputs ended, and the
    // recording says the program did.
    const std::string exited = record("click Form4.Image2\nwait 0\n");
    EXPECT_NE(exited.find("# end program\n"), std::string::npos);
    EXPECT_EQ(replay(exited).lastLine(), "replay: agrees over 1 passes, score 0-0");
    // The wait stands where the program has already ended, so the replay has an input left that
    // nothing can take.
    const Replayed goesOn = replay(tests::withTrueChecks(replaced(exited, "# end program", "wait 100\n# end program")));
    EXPECT_EQ(goesOn.lastLine(), "replay: differs at pass 1: the program ended, the recording goes on");
    const Replayed endsEarly = replay(tests::withTrueChecks(replaced(m, "# end inputs", "# end program")));
    EXPECT_EQ(endsEarly.lastLine().rfind("replay: differs at pass ", 0), 0u);
    EXPECT_NE(endsEarly.lastLine().find(": the program goes on, the recording ended it"), std::string::npos);
}

TEST(RecordingFiles, TheDriverRefusesWhatIsNoRecording) {
    const auto folder = std::filesystem::path(testing::TempDir()) / "recordings";
    std::filesystem::create_directories(folder);
    const std::string huge = (folder / "huge.rec").string();
    // The first line is that of a real recording, so the size is the one thing wrong with the
    // file. The temporary stream is closed before resize_file makes it longer.
    std::ofstream(huge) << "# blixo-blaxo recording 1\n";
    std::filesystem::resize_file(huge, 65 * 1024 * 1024);  // sparse: no disk is filled
    struct Case {
        std::string path, message;
    } cases[] = {
        {huge, "larger than any recording (64 MB)"},
        {folder.string(), "it is a folder, not a recording"},
        {(folder / "none.rec").string(), "no such file"},
    };
    for (const Case& c : cases) {
        std::istringstream in;
        std::ostringstream out, err;
        // The driver's input is empty, as the recording is named in the arguments. All three paths
        // must give status 2 and one message with the path in it.
        EXPECT_EQ(runScenario({"--replay", c.path}, in, out, err), 2) << c.path;
        EXPECT_EQ(err.str(), "blixo-scenario: " + c.path + ": " + c.message + "\n");
        EXPECT_EQ(out.str(), "");
    }
    std::filesystem::remove_all(folder);
}

// ---- The recorder under the real game's pace ----------------------------------------------

// A source that plays by a list of steps, one a call, as the window's players would.
class Steps final : public platform::InputSource {
public:
    explicit Steps(std::vector<std::function<void(platform::Outside&)>> steps) : steps_(std::move(steps)) {}
    bool next(platform::Outside& outside) override {
        // The end of the list ends the run. The call that runs the last step still returns true,
        // so the machine comes back once more before it stops.
        if (at_ == steps_.size()) return false;
        // The index moves on before the step runs, so a step that throws is not run again by a
        // later call.
        steps_[at_++](outside);
        return true;
    }

private:
    std::vector<std::function<void(platform::Outside&)>> steps_;
    std::size_t at_ = 0;
};

TEST(Recorder, SinglePassesOfALoopShareALineUpToEachDigest) {
    using platform::Outside;
    std::vector<std::function<void(Outside&)>> steps = {
        [](Outside& o) { o.setTimeOfDay(9 * 3600 + 5); },
        [](Outside& o) { o.send({platform::Input::Kind::Click, 0, "Form4.Label3"}); },
        [](Outside& o) { o.runUntil(o.now() + 3 * platform::kUnitsPerMs); },
    };
    // These 25 passes come out as lines of 14, 10 and 1: the digest at pass 15 ends the first
    // line, a check the second and the key press the third. The pass number is one ahead of the
    // steps, so it reads 15 after 14 of them, 26 after 25, and 30 after the last 4.
    for (int i = 0; i < 25; ++i) steps.push_back([](Outside& o) { o.runPasses(1); });
    steps.push_back([](Outside& o) { o.send({platform::Input::Kind::KeyDown, 8, {}}); });
    for (int i = 0; i < 4; ++i) steps.push_back([](Outside& o) { o.runPasses(1); });
    // A copy, because the same steps are played again further down into memory.
    Steps players(steps);

    std::ostringstream file;
    {
        Game game;
        platform::headless::Witness witness;
        session::BlockWriter writer(file);
        session::Recorder recorder(players, writer, {"1.0.0", 1, "window", "hard"}, digestOf(game));
        platform::Machine machine(recorder, witness);
        // finish() needs to know how the run ended, and so comes after it. The steps run out while
        // the program still goes on, which gives "# end inputs". The writer is declared before the
        // recorder and so outlives it.
        recorder.finish(machine.run([&game] { game.start(); }) == platform::Machine::Ending::ProgramEnded);
    }
    std::string body;
    std::istringstream in(file.str());
    // Checks are dropped and hashes cut off, so the expected text does not change with the state
    // that is hashed. On a line without a hash rfind gives npos, and substr then keeps the line
    // whole.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("# check", 0) != 0) body += line.substr(0, line.rfind(" hash=")) + "\n";
    // The check lines, left out here, end a line of passes as well: the one 0.8 s in, after pass 24.
    EXPECT_EQ(body,
              "# blixo-blaxo recording 1\n# version 1.0.0\n# rules 1\n# window window\n# opponent hard\n"
              "clock 09:00:05\nclick Form4.Label3\nwait 3\npasses 14\n# state 15 score=0-0 puck=none\n"
              "passes 10\npasses 1\npress 08\npasses 4\n# state 30 score=0-0 puck=none\n"
              "# state 30 score=0-0 puck=none\n# end inputs\n");

    // Recorded into memory, as the page records, it is the same file to the byte.
    session::BlocksInMemory memory;
    {
        Steps again(std::move(steps));
        Game game;
        platform::headless::Witness witness;
        session::Recorder recorder(again, memory, {"1.0.0", 1, "window", "hard"}, digestOf(game));
        platform::Machine machine(recorder, witness);
        recorder.finish(machine.run([&game] { game.start(); }) == platform::Machine::Ending::ProgramEnded);
    }
    // Here the checks and hashes are compared too, so both writers must also split the run into
    // the same blocks.
    EXPECT_EQ(memory.text(), file.str());

    // What no line can say is refused, before it reaches the program.
    const std::function<void(Outside&)> unsayable[] = {
        [](Outside& o) { o.runUntil(o.now() + platform::kUnitsPerMs / 2); },
        [](Outside& o) { o.runUntil(o.now() + (24 * 3600 * 1000 + 1) * platform::kUnitsPerMs); },
        [](Outside& o) { o.send({platform::Input::Kind::Text, 0, std::string(5000, 'A')}); },
        [](Outside& o) { o.send({platform::Input::Kind::Text, 0, "two\nlines"}); },
        [](Outside& o) { o.send({platform::Input::Kind::KeyDown, 300, {}}); },
        [](Outside& o) { o.send({platform::Input::Kind::Click, 0, "Form4 Label3"}); },
        [](Outside& o) {
            // Unlike the steps played above, this one makes two calls, a wait of no length and
            // then a pass, within a single next().
            o.runUntil(o.now());
            o.runPasses(1);
        },
    };
    // Each refusal gets its own Game, recorder and machine, because the exception leaves the run
    // unfinished. `step` is a reference into the array, so &step - unsayable is the number of the
    // case that failed.
    for (const auto& step : unsayable) {
        Steps source({step});
        Game game;
        platform::headless::Witness witness;
        std::ostringstream refused;
        session::BlockWriter writer(refused);
        session::Recorder recorder(source, writer, {"1.0.0", 1, "window", ""}, digestOf(game));
        platform::Machine machine(recorder, witness);
        EXPECT_THROW(machine.run([&game] { game.start(); }), session::Unrecordable) << &step - unsayable;
    }
    // 86400001 ms is one more than the 24 * 3600 * 1000 of a day. Through the driver the refusal
    // comes as a message and status 2, not as an exception.
    std::istringstream script("wait 86400001\n");
    std::ostringstream recording, out, err;
    EXPECT_EQ(recordScript(script, recording, out, err), 2);
    EXPECT_EQ(err.str(), "blixo-scenario: cannot record a wait longer than a day\n");
}

// ---- Words and the state hash -------------------------------------------------------------

TEST(KeyNames, EveryCodeReadsBackFromItsName) {
    // The top code is included. Reading each name back to its own code also proves that no two
    // codes share a name, which would make a recorded key ambiguous.
    for (int code = 0; code <= int(platform::kMaxKeyCode); ++code)
        EXPECT_EQ(platform::keyCode(platform::keyName(code)), code) << platform::keyName(code);
    EXPECT_EQ(platform::keyName('Q'), "Q");
    EXPECT_EQ(platform::keyName(38), "Up");
    EXPECT_EQ(platform::keyName(8), "08");
    EXPECT_EQ(platform::keyName(186), "186");
}

// One bit of any part of the state changes the hash; putting it back restores it.
TEST(StateHash, EveryPartOfTheStateCounts) {
    using platform::Outside;
    Game game;
    // The checks run as the one step of a source, so they see the game after start() has shown the
    // menu and while the machine is still running.
    Steps look({[&game](Outside&) {
        const auto hashOf = [&game] {
            // A fresh hash each time, fed with the forms in the same order, so two values differ
            // only if the state does.
            rules::StateHash h;
            for (const platform::Form* f : game.forms()) h.add(*f, game.stack());
            return h.value();
        };
        const std::uint64_t before = hashOf();
        platform::Control& disc = *game.form4.find("b");
        platform::Control& name = *game.form4.find(screens::StartMenu::kName1);
        // Each change is called with true to alter one part and with false to put back the value
        // the menu starts with. nextafter moves Left by the smallest step a float has, and the
        // step back towards 0 undoes it exactly for a Left that is not negative.
        const std::function<void(bool)> changes[] = {
            [&](bool on) { disc.Left = on ? std::nextafter(float(disc.Left), 1e9f) : std::nextafter(float(disc.Left), 0.f); },
            [&](bool on) { name.Text = on ? "A" : ""; },
            [&](bool on) { game.form4.sp = on ? 201 : 200; },
            [&](bool on) { game.form4.focused = on ? &disc : &name; },
            [&](bool on) { game.form4.spx = on ? platform::Value::number(0) : platform::Value(); },  // kinds count
            [&](bool on) { on ? game.form4.hide() : game.form4.show(); },
        };
        // Restoring after each change keeps the cases apart, so each one is compared with the same
        // `before`. A restored value other than the starting one would fail the second check.
        for (const auto& change : changes) {
            change(true);
            EXPECT_NE(hashOf(), before) << &change - changes;
            change(false);
            EXPECT_EQ(hashOf(), before) << &change - changes;
        }
    }});
    platform::headless::Witness witness;
    platform::Machine machine(look, witness);
    // The source has one step, so its second call returns false and the run ends.
    machine.run([&game] { game.start(); });
}

}  // namespace
