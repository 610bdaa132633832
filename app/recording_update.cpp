/*
 * Replays a recording under the present rules, collects the digests the game now gives, and writes
 * the recording again with them. updateRecording runs the game with renewing set, has rewrite put
 * the new digests, header values and check sums into the old text, and replays the result through
 * replayRecording in a fresh game. Until that second replay agrees nothing is written; then a
 * RecordingFile takes the text and is put in place of the old one.
 */
#include "app/recording_update.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "app/recording_file.h"
#include "app/recording_program.h"
#include "app/scenario_program.h"
#include "platform/headless/script_runner.h"
#include "platform/headless/script_words.h"
#include "session/format.h"
#include "session/replay.h"

namespace {

using platform::headless::printable;

struct Renewed {
    std::string text;
    long long digests = 0, changed = 0;
    std::string missing;  // a digest the replay did not reach, if any
};

// The recording `old` with this program's version and rules in its header and the digests of
// `replay` in place of its own, every check made true again; every other line as it was.
Renewed rewrite(std::string_view old, const session::Replay& replay) {
    // Goes line by line, with block holding the new text since the last check line. Lines are
    // replaced before they join block, so the sum in the next check line covers what is really
    // written. The first check line ends the header; version and rules lines after it are left
    // alone.
    Renewed r;
    std::string block;  // since the last check
    long long lineNo = 0;
    bool header = true;
    while (!old.empty()) {
        const std::size_t end = old.find('\n');
        std::string line(old.substr(0, end));
        old = end == std::string_view::npos ? std::string_view() : old.substr(end + 1);
        ++lineNo;
        if (line.starts_with("# check ")) {
            line = "# check " + session::hexWord(session::crc32(block), 8);
            block.clear();
            header = false;
        } else if (header && line.starts_with("# version ")) {
            line = "# version " BLIXO_VERSION;
        } else if (header && line.starts_with("# rules ")) {
            line = "# rules " + std::to_string(Game::kRules);
        } else if (!header && line.starts_with("# state ")) {
            ++r.digests;
            // Looked up by line number, counted from 1: a digest on the third line of the file has
            // the key 3.
            const auto renewed = replay.renewedStates().find(lineNo);
            if (renewed == replay.renewedStates().end()) {
                if (r.missing.empty()) r.missing = "the digest at line " + std::to_string(lineNo) + " is never reached";
            } else {
                r.changed += renewed->second != line;
                line = renewed->second;
            }
        }
        if (!line.starts_with("# check ")) block.append(line).push_back('\n');
        r.text.append(line).push_back('\n');
    }
    return r;
}

std::string lastLine(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    // For "a\nb\n" end is 2 and the newline before it is at 1, which gives "b". With no earlier
    // newline rfind gives npos; npos + 1 wraps to 0 and the length comes out as end + 1, the whole
    // text.
    return end == std::string::npos ? "" : text.substr(text.rfind('\n', end) + 1, end - text.rfind('\n', end));
}

}  // namespace

int updateRecording(const std::string& path, std::ostream& out, std::ostream& err) {
    const auto refuse = [&](const std::string& what, int status) {
        err << "blixo-scenario: " << printable(path, 200) << ": " << printable(what, 200) << "\n";
        return status;
    };
    Game game;
    session::Replay::Program program = replayingProgram(game, BLIXO_VERSION);
    program.renewing = true;
    session::Replay replay(path, program);
    if (replay.over()) return refuse(replay.verdict().what, 2);
    nameTheComputer(game, replay.header());
    platform::headless::Witness witness;
    platform::Machine machine(replay, witness);
    const platform::Machine::Ending ending = machine.run([&game] { game.start(); });
    // Comes before the verdict is read: it tells the replay how the run stopped and after how many
    // passes.
    replay.end(ending, machine.passes());
    using Kind = session::Replay::Verdict::Kind;
    const session::Replay::Verdict& verdict = replay.verdict();
    if (verdict.kind == Kind::BadFile) return refuse(verdict.what, 2);
    if (verdict.kind == Kind::Differs)
        return refuse("not updated: its inputs no longer lead the game where they did (the replay " + verdict.what +
                          "): record it again",
                      1);
    if (verdict.cutShort) return refuse("not updated: it is cut short (it lacks its end): record it again", 2);

    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    const Renewed renewed = rewrite(old.str(), replay);
    if (!renewed.missing.empty()) return refuse("not updated: " + renewed.missing, 2);
    // Written anew, it must agree, or nothing is written.
    std::istringstream again(renewed.text);
    std::ostringstream summary, problem;
    if (replayRecording(again, path, summary, problem) != 0)
        return refuse(
            "not updated: written anew, it would not replay as agreeing: " + lastLine(summary.str() + problem.str()),
            2);
    if (renewed.text == old.str()) {
        out << "up to date: " << printable(path, 200) << "\n" << summary.str();
        return 0;
    }
    RecordingFile file(path);
    file.stream() << renewed.text;
    // Closed before the rename, so that a write error is found while the old recording still
    // stands. If either step fails, the destructor of file removes the new one.
    if (!file.close() || !file.putInPlace()) {
        err << "blixo-scenario: " << printable(file.problem(), 400) << "\n";
        return 2;
    }
    // This replay read the old text, so its header still has the version and rules from before the
    // update.
    const session::Header& was = replay.header();
    out << "updated: " << printable(path, 200) << ", " << renewed.changed << " of " << renewed.digests
        << " digests changed";
    if (was.version != BLIXO_VERSION || was.rules != Game::kRules)
        out << ", made by version " << printable(was.version) << " under rules " << was.rules << " before";
    out << "\n" << summary.str();
    return 0;
}
