/*
 * Replays a recording in the page and returns the closing line, which it also prints to the
 * console. The bytes are read and checked first; only a usable recording gets a Machine, with the
 * recording as its feed and the page's replay control as its pacer.
 */
#include "app/web_replay.h"

#include <cstdio>
#include <sstream>

#include "app/recording_program.h"
#include "platform/machine.h"
#include "screens/game.h"
#include "session/replay.h"

using platform::web::Page;

std::string replayInPage(Page& page) {
    using Kind = session::Replay::Verdict::Kind;
    const Page::Recording asked = page.readAskedReplay(session::kLargestFile, "larger than any recording (64 MB)");
    std::string line;
    if (!asked.problem.empty()) {
        line = asked.name + ": " + asked.problem;
    } else {
        Game game;
        std::istringstream bytes(asked.bytes);
        // Read whole before it plays: a file that cannot be replayed is named at once.
        session::Replay recording(bytes, replayingProgram(game, BLIXO_VERSION));
        // Being over before the first pass means the verdict is already in, so the page is left as
        // it was.
        if (recording.over()) {
            line = asked.name + ": " + recording.verdict().what;
        } else {
            page.startAgain();
            platform::Machine machine(recording, page);
            machine.setPacer(&page.showReplay(asked.name));
            nameTheComputer(game, recording.header());
            const auto ending = machine.run([&game] { game.start(); });
            // Asked before recording.end(), so a replay the player left gets no final verdict:
            // leaving at pass 120 gives "replay left at pass 120; it agreed until then".
            if (page.leftReplay()) {
                line = "replay left at pass " + std::to_string(machine.passes()) + "; it agreed until then";
            } else {
                recording.end(ending, machine.passes());
                const session::Replay::Verdict& verdict = recording.verdict();
                line = verdict.kind == Kind::BadFile ? asked.name + ": " + verdict.what
                                                     : replaySummary(verdict, machine.passes(), game);
            }
            page.endReplay();
        }
    }
    std::printf("blixo-blaxo: %s\n", line.c_str());
    return line;
}
