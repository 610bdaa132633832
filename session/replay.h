#pragma once
// Replays a recording: a source of inputs that reads the recording block by block, checks
// each block before any of its lines runs, feeds the recorded inputs and grants of time back
// to the program, and compares the program's digests with the recorded ones as it goes.
#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "session/format.h"

namespace session {

class Replay final : public platform::InputSource {
public:
    // What the replaying program brings: its version and rules, which must be the recording's,
    // its digest, and how it hands a player to the computer (false: no such strength).
    struct Program {
        std::string version;
        int rules = 0;
        Digest digest;
        std::function<bool(int player, const std::string& strength, std::uint64_t seed)> computer;
        // Replayed to be written anew: a recording of another version or rules is taken, and
        // its digests are not compared but taken again (renewedStates()).
        bool renewing = false;
    };

    struct Verdict {
        enum class Kind { Agrees, Differs, BadFile };
        Kind kind = Kind::Agrees;
        // Differs: "differs at pass N: what differs"; BadFile: what is wrong with the file.
        std::string what;
        bool cutShort = false;  // agrees as far as it goes, but it lacks its proper end
    };

    // Both read the header at once, and then every block of a file or of a stream that can go
    // back: a file that cannot be replayed gives its verdict then, before any of it runs. A
    // missing file, a folder or a file larger than any recording is a bad file.
    Replay(const std::string& path, Program program);
    Replay(std::istream& in, Program program);
    Replay(const Replay&) = delete;

    const Header& header() const { return header_; }
    // False once the replay is over, with its verdict.
    bool next(platform::Outside& outside) override;
    // After the machine's run: when the program ended, the recording must end there too.
    void end(platform::Machine::Ending ending, long long passes);
    // Known once the replay is over (at once for a bad header).
    const Verdict& verdict() const { return verdict_; }
    bool over() const { return over_; }
    // Renewing: the digests the program gives now, as lines, by the line of the file each
    // stands in for.
    const std::map<long long, std::string>& renewedStates() const { return renewed_; }

private:
    enum class Read { Line, Partial, TooLong, End };
    Read readLine();
    bool readHeader();
    bool readHeaderLine(std::string_view line);
    bool readBlock();
    // Reads the rest of the file through, lines checked and none run; then back to the body.
    void checkAhead();
    bool takeLine(std::string_view& line);
    // Runs a line of the body; true when it granted time.
    bool run(std::string_view line, platform::Outside& outside);
    // Each of these is false when the replay is over.
    bool compareDigest(std::string_view rest, long long passes);
    // The replay is over with a verdict.
    bool differ(long long pass, const std::string& what);
    bool badFile(const std::string& what);
    bool damaged(long long line, const std::string& what);

    std::ifstream file_;
    std::istream& in_;
    Program program_;
    Header header_;
    Verdict verdict_;
    bool over_ = false;
    bool checking_ = false;    // reading ahead: lines are checked, not run
    std::array<char, kLongestLine + 2> lineBuffer_{};
    std::size_t lineLength_ = 0;
    long long lineNo_ = 0;     // the last line read from the file
    std::string block_;        // the lines of the current block, checked (or the file's tail)
    std::size_t cursor_ = 0;   // the next line to run in block_
    long long cursorLine_ = 0; // its line number
    long long lineAt_ = 0;     // the number of the line running
    bool tail_ = false;        // the block has no check: the file was cut there
    std::map<long long, std::string> renewed_;
};

}  // namespace session
