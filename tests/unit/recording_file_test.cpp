// The game's recording files: where the automatic one goes, the last one kept until a new run
// has really begun, and a file that cannot be written told of at once while the game plays on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/recording_file.h"
#include "app/recording_program.h"
#include "platform/headless/script_runner.h"
#include "platform/machine.h"
#include "screens/game.h"

namespace {

namespace fs = std::filesystem;

TEST(StateFolder, AnAbsoluteXdgStateHomeElseTheHomeFolders) {
    const fs::path temp = fs::temp_directory_path() / "blixo-blaxo";
    struct Case {
        const char *stateHome, *home;
        fs::path folder;
    } cases[] = {
        {"/var/state", "/home/ann", "/var/state/blixo-blaxo"},
        {"state", "/home/ann", "/home/ann/.local/state/blixo-blaxo"},  // relative: ignored
        {"./state", "/home/ann", "/home/ann/.local/state/blixo-blaxo"},
        {"", "/home/ann", "/home/ann/.local/state/blixo-blaxo"},
        {nullptr, "/home/ann", "/home/ann/.local/state/blixo-blaxo"},
        {"state", "", temp},
        {nullptr, nullptr, temp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stateFolder(c.stateHome, c.home), c.folder) << (c.stateHome ? c.stateHome : "(none)");
}

// The players at the start menu, as the recording sees them: one pass a call, `each` told of
// the call's number after it; false from `each` ends the run.
class Passes final : public platform::InputSource {
public:
    explicit Passes(std::function<bool(int)> each) : each_(std::move(each)) {}
    bool next(platform::Outside& outside) override {
        outside.runPasses(1);
        return each_(++calls_);
    }

private:
    std::function<bool(int)> each_;
    int calls_ = 0;
};

struct Told {
    std::vector<std::string> lines, notices;
    RecordedRun::Tell tell() {
        return [this](const std::string& line, const std::string& notice) {
            lines.push_back(line);
            notices.push_back(notice);
        };
    }
};

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class RecordingFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(testing::TempDir()) /
                  ("recording-files-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Plays `source`'s run recorded into `file`; returns what finish() says.
    static bool play(platform::InputSource& players, RecordingFile& file, Told& told,
                     std::function<bool()> begun = {}) {
        Game game;
        platform::headless::Witness witness;
        RecordedRun run(players, file, {"1.0.0", 1, "window", ""}, digestOf(game), told.tell(), std::move(begun));
        platform::Machine machine(run, witness);
        return run.finish(machine.run([&game] { game.start(); }) == platform::Machine::Ending::ProgramEnded);
    }
    std::size_t filesInFolder() const {
        return std::size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
};

// A run that never began leaves the last recording as it was, and nothing beside it; one that
// began puts its own in its place at once, whole however it ends.
TEST_F(RecordingFileTest, TheLastRecordingStaysUntilANewRunHasBegun) {
    const fs::path path = folder_ / "last-network-game.rec";
    std::ofstream(path) << "the last match\n";
    Told told;
    {
        RecordingFile file(path.string());
        Passes failedAttempt([](int call) { return call < 3; });
        EXPECT_TRUE(play(failedAttempt, file, told, [] { return false; }));
    }
    EXPECT_EQ(contentOf(path), "the last match\n");
    EXPECT_EQ(filesInFolder(), 1u);

    RecordingFile file(path.string());
    bool begun = false;
    Passes match([&](int call) {
        if (call == 20) {
            EXPECT_EQ(contentOf(path), "the last match\n") << "before the match began";
            begun = true;
        }
        if (call == 22) {
            EXPECT_TRUE(file.inPlace()) << "once the match began";
        }
        return call < 40;
    });
    EXPECT_TRUE(play(match, file, told, [&begun] { return begun; }));
    EXPECT_EQ(contentOf(path).rfind("# blixo-blaxo recording ", 0), 0u);
    EXPECT_NE(contentOf(path).find("\n# end inputs\n"), std::string::npos);
    EXPECT_EQ(filesInFolder(), 1u);
    EXPECT_TRUE(told.lines.empty());
}

// A file that cannot be opened, or whose writes fail, is told of once, within a second, and
// the run goes on to its end.
TEST_F(RecordingFileTest, AFileThatCannotBeWrittenIsToldOfAndTheGameGoesOn) {
    std::ofstream(folder_ / "a-file") << "not a folder\n";
    struct Case {
        std::string path, reason;
    } cases[] = {
        {(folder_ / "a-file" / "last-network-game.rec").string(), "Not a directory"},
        {(folder_ / "none" / "last-network-game.rec").string(), "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const Case& c : cases) {
        RecordingFile file(c.path);
        Told told;
        // Writes fail on the writer's thread: there the players play on for a second and a half.
        const bool writes = c.path == "/dev/full";
        const auto start = std::chrono::steady_clock::now();
        auto toldAfter = std::chrono::steady_clock::duration::max();
        int calls = 0;
        Passes players([&](int call) {
            if (!told.lines.empty() && toldAfter == toldAfter.max())
                toldAfter = std::chrono::steady_clock::now() - start;
            if (writes) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            calls = call;
            return call < 300;
        });
        EXPECT_FALSE(play(players, file, told)) << c.path;
        EXPECT_EQ(calls, 300) << c.path << ": the game went on";
        ASSERT_EQ(told.lines.size(), 1u) << c.path;
        EXPECT_EQ(told.lines[0],
                  "cannot write the recording " + c.path + " (" + c.reason + "); the game goes on without it");
        EXPECT_EQ(told.notices[0], "cannot write the recording (" + c.reason + "):\nthe game goes on without it");
        EXPECT_LT(toldAfter, std::chrono::seconds(1)) << c.path;
    }
    EXPECT_EQ(filesInFolder(), 1u) << "nothing left beside the files";
    // As --record asks it: refused before the game starts.
    EXPECT_EQ(RecordingFile(cases[1].path).problem(),
              "cannot write the recording " + cases[1].path +
                  " (No such file or directory): check the folder and its permissions");
    EXPECT_EQ(RecordingFile("/dev/full").problem(), "");
}

}  // namespace
