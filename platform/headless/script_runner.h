#pragma once
// The scenario script interpreter: the source of the virtual machine's inputs. It reads a line
// whenever the machine asks what happens next, and runs it from a table of commands.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/headless/script_names.h"
#include "platform/machine.h"

namespace platform::headless {

// What a headless run asks of the world, noted instead of played: sound cues in order, and
// how many help viewers were started.
struct Witness final : Devices {
    std::vector<std::string> cues;
    int launches = 0;
    void playCue(const std::string& name) override { cues.push_back(name); }
    std::string programFolder() override { return "."; }
    void startHelpViewer(const std::string&) override { ++launches; }
};

class ScriptRunner final : private InputSource {
public:
    ScriptRunner(Program program, std::istream& script, std::ostream& out, std::ostream& err);
    // Runs the program under the script; returns the exit status (0, 1 or 2).
    int run();
    // Whether the run ended with the program's end (rather than the script's).
    bool programEnded() const { return programEnded_; }
    // The script as a source of inputs, and where the machine asks instead: a source that
    // passes the script's inputs on, such as a recorder.
    InputSource& script() { return *this; }
    void askThrough(InputSource& front) { machine_.setSource(front); }
    // Ends the run as the end of the script does once virtual time would pass this many
    // milliseconds: bounds the work of a run whose script comes from a fuzzer.
    void endAtVirtualTime(std::int64_t ms) { machine_.endAtVirtualTime(ms); }
    // The script plays one side of a network game: its lines may not change this side's copy
    // of the game alone (set, substep, pass, computer), and a guest's may not set the clock,
    // which is the host's. A watcher's may only let time pass and read.
    enum class Side { Alone, Host, Guest, Watcher };
    void playSide(Side side) { side_ = side; }
    // Loops in progress (give-ways on the stack) while the program waits for the next line.
    int loopsInProgress() const { return machine_.loopsInProgress(); }
    std::int64_t now() { return machine_.now(); }

private:
    struct Arg;
    struct Command;
    using Args = std::vector<Arg>;
    static const Command kCommands[];

    bool next(Outside& outside) override;
    void execute(const std::vector<std::string>& words);
    void check(bool ok, const std::string& name, const std::string& actual, const std::string& expected);
    std::string screensWords();
    // The words of the arguments as written, one blank between them.
    static std::string joinedWords(const Args& args);

    void clock(const Args&);
    void wait(const Args&);
    void passes(const Args&);
    void press(const Args&);
    void release(const Args&);
    void click(const Args&);
    void type(const Args&);
    void set(const Args&);
    void substep(const Args&);
    void pass(const Args&);
    void print(const Args&);
    void expect(const Args&);
    void cues(const Args&);
    void expectCues(const Args&);
    void screens(const Args&);
    void expectScreens(const Args&);
    void computer(const Args&);

    std::vector<std::string> takeCues();

    Program program_;
    std::istream& script_;
    std::ostream& out_;
    std::ostream& err_;
    Witness witness_;
    Machine machine_;
    Outside* outside_ = nullptr;  // the machine's side for its source, from the first line on
    int lineNo_ = 0;
    bool failed_ = false;
    bool programEnded_ = false;
    Side side_ = Side::Alone;
};

}  // namespace platform::headless
