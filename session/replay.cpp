/*
 * Drives a program from a recorded text and judges whether it behaves as it did then. A
 * constructor reads the header block and, where the stream can go back, walks the body once
 * against Nowhere before rewinding to play it. In play, next() pulls lines through takeLine(),
 * which loads a further block with readBlock() when the current one is used up, and run() carries
 * them out until one grants time. When the machine has stopped, end() must be called to judge what
 * is left of the recording. A difference or a bad file sets verdict_ and over_ together, and once
 * over_ is set next() runs no further line.
 */
#include "session/replay.h"

#include <climits>
#include <filesystem>
#include <istream>

#include "platform/input_words.h"
#include "platform/value.h"

namespace session {

namespace {

// The trailing blank belongs to the marker: cutting kCheck.size() characters off "# check
// 0000001f" leaves just the eight digits for checkWord().
constexpr std::string_view kCheck = "# check ";

// A word of the file quoted in a message, cut short when long.
std::string cited(std::string_view w) {
    // Counted in bytes: a word of 41 is shown as its first 40 and three dots, so that a very long
    // word cannot swamp the message.
    constexpr std::size_t kMost = 40;
    return w.size() > kMost ? std::string(w.substr(0, kMost)) + "..." : std::string(w);
}

// Splits off the first word of `rest`, up to one blank.
std::string_view firstWord(std::string_view& rest) {
    // Two blanks in a row make an empty word: "a  b" gives "a" and leaves " b", whose first word
    // is empty. That is how a doubled blank among the pairs of a state line comes to be refused.
    // Without a blank the whole text is the word.
    const auto blank = rest.find(' ');
    const std::string_view w = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return w;
}

// Yields nothing both for a word that is no whole number and for one above `most`, so a caller may
// narrow the result to a type that holds `most`.
std::optional<std::uint64_t> wholeAtMost(std::string_view word, std::uint64_t most) {
    auto n = platform::wholeWord(word);
    if (!n || *n > most) return std::nullopt;
    return n;
}

std::optional<std::uint32_t> checkWord(std::string_view word) {
    // Eight digits of four bits fill the 32-bit word exactly, so the shifts below lose nothing.
    if (word.size() != 8) return std::nullopt;
    std::uint32_t crc = 0;
    for (char c : word) {
        // Lower case only, so that a checksum has one spelling: "0000001f" ends as 1 * 16 + 15 =
        // 31, "0000001F" is refused.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        crc = crc << 4 | std::uint32_t(digit);
    }
    return crc;
}

// What the lines read ahead run against: nothing.
class Nowhere final : public platform::Outside {
public:
    // Time stands at 0, so reading ahead tests a wait for its length alone; the limit run() sets
    // on the current moment is not reached.
    std::int64_t now() const override { return 0; }
    long long passes() const override { return 0; }
    bool inLoop() const override { return false; }
    void setTimeOfDay(std::int64_t) override {}
    void send(platform::Input) override {}
    void runUntil(std::int64_t) override {}
    // True makes next() return after such a line, as with a loop running; checkAhead() then calls
    // it again.
    bool runPasses(int) override { return true; }
};

}  // namespace

// in_ refers to file_, which is declared ahead of it and so already exists; the file is opened
// further down. A failing branch leaves a BadFile verdict with over_ set, so the object can still
// be asked what went wrong.
Replay::Replay(const std::string& path, Program program) : in_(file_), program_(std::move(program)) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested ahead of ec, because a missing file may set ec as well and would then get the vaguer
    // message.
    if (status.type() == fs::file_type::not_found) badFile("no such file");
    else if (ec) badFile("cannot read it: " + ec.message());
    else if (fs::is_directory(status)) badFile("it is a folder, not a recording");
    else if (fs::is_regular_file(status) && fs::file_size(path, ec) > kLargestFile) badFile("larger than any recording (64 MB)");
    else if (file_.open(path, std::ios::binary), !file_) badFile("cannot read it");
    else if (readHeader()) checkAhead();
}

// The stream stays the caller's and must outlive the replay, which keeps a reference and reads on
// from it in next() and end().
Replay::Replay(std::istream& in, Program program) : in_(in), program_(std::move(program)) {
    if (readHeader()) checkAhead();
}

// ---- Reading ------------------------------------------------------------------------------

Replay::Read Replay::readLine() {
    // The buffer has two places more than the longest line: one for getline's closing null, one so
    // that a line a single character too long still comes in whole and is caught by its length
    // below.
    in_.getline(lineBuffer_.data(), std::streamsize(lineBuffer_.size()));
    const std::streamsize got = in_.gcount();
    // An empty line is not taken for the end: its newline is counted, so `got` is 1 there.
    if (got == 0 && in_.eof()) return Read::End;
    ++lineNo_;
    if (in_.fail() && !in_.eof()) return Read::TooLong;  // the buffer filled before the line's end
    if (in_.eof()) {                                      // a last line without its end
        lineLength_ = std::size_t(got);
        return Read::Partial;
    }
    // getline() counts the newline but does not store it: "wait 5" gives 7 and a length of 6.
    lineLength_ = std::size_t(got - 1);
    return lineLength_ > kLongestLine ? Read::TooLong : Read::Line;
}

bool Replay::readHeader() {
    const Read first = readLine();
    if (first == Read::End) return badFile("empty");
    // After a line that overran the buffer lineLength_ is not set, so the line is taken as empty
    // and refused as no recording.
    const std::string_view magic(lineBuffer_.data(), first == Read::TooLong ? 0 : lineLength_);
    if (!magic.starts_with(kMagic)) return badFile("not a recording");
    // Comes after the test of the magic, so that a file of another sort without a newline is not
    // called truncated.
    if (first == Read::Partial) return badFile("truncated");
    const std::string_view format = magic.substr(kMagic.size());
    if (format != std::to_string(kFormat)) {
        if (!platform::wholeWord(format)) return badFile("not a recording");
        return badFile("a recording in format " + cited(format) + ", this program reads format " + std::to_string(kFormat));
    }
    // The first check covers this line too, though it was read outside readBlock(); it goes to the
    // head of block_ for readBlock() to append to.
    block_.assign(magic).push_back('\n');
    if (!readBlock()) return false;
    if (tail_) return badFile("truncated");

    header_.rules = -1;  // until its line is read
    std::size_t at = block_.find('\n') + 1;
    // The first line held the magic, so the count begins at 2. Lines in block_ end in a newline,
    // so the search finds one and `at` comes to rest exactly at the block's size.
    for (long long n = 2; at < block_.size(); ++n) {
        const std::size_t end = block_.find('\n', at);
        if (!readHeaderLine(std::string_view(block_).substr(at, end - at))) return damaged(n, "an unknown header line");
        at = end + 1;
    }
    // The opponent may be missing. A rules line cannot give a negative number, so -1 still
    // standing means there was none.
    if (header_.version.empty() || header_.window.empty() || header_.rules < 0)
        return damaged(lineNo_, "the header is incomplete");
    // A recording being renewed comes from whichever version and rules.
    if (!program_.renewing && header_.version != program_.version)
        return badFile("made by version " + cited(header_.version) + ", this is " + program_.version);
    if (!program_.renewing && header_.rules != program_.rules)
        return badFile("made under other rules (" + std::to_string(header_.rules) + ", these are " +
                       std::to_string(program_.rules) + ")");
    cursor_ = block_.size();  // the body begins with the next block
    return true;
}

// "# KEY WORD": false when it is no such line.
bool Replay::readHeaderLine(std::string_view line) {
    // `line` is this function's own view, eaten word by word: "# rules 3" leaves "3" after the
    // key. Where a key comes twice, the later line wins.
    if (firstWord(line) != "#") return false;
    const std::string_view key = firstWord(line);
    if (line.empty() || line.find(' ') != std::string_view::npos) return false;
    if (key == "version") {
        header_.version = line;
    } else if (key == "window") {
        header_.window = line;
    } else if (key == "opponent") {
        // Bounded by INT_MAX so that the cast to int keeps the value.
        header_.opponent = line;
    } else if (const auto rules = wholeAtMost(line, INT_MAX); key == "rules" && rules) {
        header_.rules = int(*rules);
    } else {
        return false;
    }
    return true;
}

// Reads lines onto block_ up to the next check line, and checks them; at the end of the file
// the lines read are the tail, which has no check. False when the file is damaged.
bool Replay::readBlock() {
    // block_ is not cleared here: the caller sets what it starts from, the first line in
    // readHeader() and nothing in takeLine().
    tail_ = false;
    for (;;) {
        const Read read = readLine();
        // This holds for a check line without its newline too: its block then counts as the tail.
        if (read == Read::End || read == Read::Partial) {  // a line cut short is dropped
            tail_ = true;
            return true;
        }
        if (read == Read::TooLong) return damaged(lineNo_, "a line longer than 4 KB");
        const std::string_view line(lineBuffer_.data(), lineLength_);
        if (line.starts_with(kCheck)) {
            const auto crc = checkWord(line.substr(kCheck.size()));
            if (!crc) return damaged(lineNo_, "a malformed check");
            // The checksum covers the lines since the last check with their newlines, but not the
            // check line: for "wait 5" and "passes 2" that is 7 + 9 = 16 bytes.
            if (*crc != crc32(block_)) return damaged(lineNo_, "the lines before this check are not as written");
            return true;
        }
        block_.append(line).push_back('\n');
        // Bounds the memory that a file without checks can take up.
        if (block_.size() > kLargestBlock) return damaged(lineNo_, "no check within 1 MB");
    }
}

void Replay::checkAhead() {
    // readHeader() stopped just behind the header's check line, so the body begins here. This
    // position, the line number and the used-up block are put back below, and takeLine() starts as
    // if nothing had been read.
    const std::streampos body = in_.tellg();
    if (body < 0) return;  // a stream that cannot go back is checked as it plays
    const long long lineNo = lineNo_;
    const std::string header = block_;
    checking_ = true;
    Nowhere nowhere;
    // Goes on to an end line, the tail or the first damage. Meanwhile checking_ keeps digests from
    // being compared and players from being handed over.
    while (next(nowhere)) {
    }
    checking_ = false;
    if (verdict_.kind == Verdict::Kind::BadFile) return;
    // A missing end is no reason to refuse the file: cutShort is wiped here and set again if play
    // gets that far.
    verdict_ = {};
    over_ = tail_ = false;
    lineNo_ = lineNo;
    block_ = header;
    cursor_ = block_.size();
    // Reading to the end can leave the stream failed, and seekg() does not move a failed stream,
    // so the flags are cleared first.
    in_.clear();
    in_.seekg(body);
}

// The view handed out points into block_ and holds until the next call, which may refill it.
bool Replay::takeLine(std::string_view& line) {
    // A loop, because a block can be empty: two checks in a row give one, and so does a file that
    // stops right after a check, whose empty tail the next round turns into cutShort. The lines of
    // a tail are handed out before that, though no check covers them.
    while (cursor_ == block_.size()) {
        if (tail_) {  // the file ends without its proper end: a game killed, a file cut
            verdict_.cutShort = true;
            over_ = true;
            return false;
        }
        block_.clear();
        cursor_ = 0;
        // lineNo_ has counted the last check line, so one more is the first line of the new block.
        cursorLine_ = lineNo_ + 1;
        if (!readBlock()) return false;
    }
    const std::size_t end = block_.find('\n', cursor_);
    line = std::string_view(block_).substr(cursor_, end - cursor_);
    cursor_ = end + 1;
    lineAt_ = cursorLine_++;
    return true;
}

// ---- Running ------------------------------------------------------------------------------

bool Replay::next(platform::Outside& outside) {
    std::string_view line;
    // Lines that send inputs grant no time, so a press, a release and "wait 5" take a single call:
    // both inputs go out at the same moment, then the wait returns true. over_ is asked again
    // before a line is taken, since a line can end the replay.
    while (!over_ && takeLine(line))
        if (run(line, outside)) return true;
    return false;
}

bool Replay::run(std::string_view line, platform::Outside& outside) {
    using Kind = platform::Input::Kind;
    std::string_view rest = line;
    const std::string_view command = firstWord(rest);
    if (command == "wait") {
        // Two limits work together: one on the length of the wait, one on the current moment,
        // which leaves half of the 64-bit range for the sum below.
        const auto ms = wholeAtMost(rest, kLongestWaitMs);
        // (Virtual time counts in 64 bits: no file of day-long waits runs it over, nor a stream.)
        if (!ms || outside.now() > INT64_MAX / 2) return damaged(lineAt_, "a malformed wait");
        outside.runUntil(outside.now() + std::int64_t(*ms) * platform::kUnitsPerMs);
        return true;
    }
    if (command == "passes") {
        const auto count = wholeAtMost(rest, kMostPasses);
        if (!count) return damaged(lineAt_, "a malformed count of passes");
        // Passes asked for with no loop to run them grant nothing: the next line follows.
        return outside.runPasses(int(*count));
    }
    if (command == "press" || command == "release") {
        const int key = platform::keyCode(rest);
        if (key < 0 || std::uint64_t(key) > platform::kMaxKeyCode) return damaged(lineAt_, "a malformed key");
        outside.send({command == "press" ? Kind::KeyDown : Kind::KeyUp, key, {}});
    } else if (command == "type") {
        const auto text = platform::parseScriptValue(rest);
        // The text must also be spelt as toScript() spells it, so a second spelling of the same
        // text is refused.
        if (!text || text->kind() != platform::Value::Kind::Text || text->toScript() != rest)
            return damaged(lineAt_, "a malformed text");
        outside.send({Kind::Text, 0, text->textValue()});
    } else if (command == "click") {
        const auto dot = rest.find('.');
        // "Main.Go" passes with its dot at 4 of 7 characters; ".Go", "Main." and "Main" do not.
        // Whether the control exists is not asked here.
        if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size() || rest.find(' ') != std::string_view::npos)
            return damaged(lineAt_, "a malformed control");
        outside.send({Kind::Click, 0, std::string(rest)});
    } else if (command == "clock") {
        const auto seconds = platform::timeOfDay(rest);
        if (!seconds) return damaged(lineAt_, "a malformed time of day");
        outside.setTimeOfDay(*seconds);
    } else if (command == "computer") {
        // The player must be split off before the strength, which leaves the seed: "computer 1
        // hard 42" gives "1", "hard" and 42.
        const std::string_view player = firstWord(rest), strength = firstWord(rest);
        const auto seed = platform::wholeWord(rest);
        if ((player != "1" && player != "2") || strength.empty() || !seed)
            return damaged(lineAt_, "a malformed computer line");
        // The call acts on the program, so it is left out while reading ahead; an unknown strength
        // therefore shows up in play.
        if (!checking_ && (!program_.computer || !program_.computer(player == "1" ? 1 : 2, std::string(strength), *seed)))
            return damaged(lineAt_, "a computer strength this program does not know");
    } else if (command == "#") {
        const std::string_view what = firstWord(rest);
        // The result can be dropped: a difference sets over_, which next() looks at before taking
        // another line.
        if (what == "state") compareDigest(rest, outside.passes());
        else if (what == "close" && rest.empty()) outside.send({Kind::Close, 0, {}});
        else if (what == "end" && rest == "inputs") over_ = true;
        else if (what == "end" && rest == "program" && checking_) over_ = true;
        else if (what == "end" && rest == "program") differ(outside.passes(), "the program goes on, the recording ended it");
        else damaged(lineAt_, "an unknown line");
    } else {
        return damaged(lineAt_, "an unknown line");
    }
    return false;
}

void Replay::end(platform::Machine::Ending ending, long long passes) {
    if (over_) return;
    if (ending == platform::Machine::Ending::InputsOver) {
        // The run was bounded before the recording ended.
        verdict_.cutShort = over_ = true;
        return;
    }
    // The program ended: what the recording holds after the last grant of time is its last
    // digest and its end, nothing more.
    std::string_view line;
    // When takeLine() returns false it has settled the outcome itself, as cut short or damaged.
    while (takeLine(line)) {
        std::string_view rest = line;
        const std::string_view hash = firstWord(rest), what = firstWord(rest);
        if (hash == "#" && what == "state") {
            if (!compareDigest(rest, passes)) return;
        } else {
            if (!(hash == "#" && what == "end" && rest == "program")) differ(passes, "the program ended, the recording goes on");
            over_ = true;
            return;
        }
    }
}

bool Replay::compareDigest(std::string_view rest, long long passes) {
    const auto pass = wholeAtMost(firstWord(rest), LLONG_MAX);
    if (!pass) return damaged(lineAt_, "a malformed state");
    // The form of the pairs is tested before values are compared, and while reading ahead too. A
    // pair splits at its first '=', so a value may be empty or hold another '=', but a name may
    // not be empty.
    for (std::string_view pairs = rest; !pairs.empty();) {
        const auto equals = firstWord(pairs).find('=');
        if (equals == 0 || equals == std::string_view::npos) return damaged(lineAt_, "a malformed state");
    }
    if (checking_) return true;
    if (program_.renewing) {
        // Filed under the recorded line's number, but with the pass and values of the present run;
        // the recorded ones are read for their form alone.
        renewed_[lineAt_] = stateLine(passes, program_.digest ? program_.digest() : std::vector<std::pair<std::string, std::string>>());
        return true;
    }
    const long long recorded = (long long)*pass;
    // Values taken at different passes say nothing about each other, so a shift in passes is
    // reported before them.
    if (recorded != passes) return differ(recorded, "the replay is at pass " + std::to_string(passes));
    const auto actual = program_.digest ? program_.digest() : std::vector<std::pair<std::string, std::string>>();
    std::size_t i = 0;
    // Pairs are matched by position, so order counts: with "a=1 b=2" recorded and a and c kept,
    // the round with i = 1 reports that the replay keeps no b.
    for (; !rest.empty(); ++i) {
        const std::string_view pair = firstWord(rest);
        const auto equals = pair.find('=');
        const std::string_view name = pair.substr(0, equals), value = pair.substr(equals + 1);
        if (i >= actual.size() || actual[i].first != name) return differ(recorded, "the replay keeps no " + cited(name));
        if (actual[i].second != value)
            return differ(recorded, name == "hash" ? "state hash differs"
                                                   : actual[i].first + " is " + actual[i].second + ", recorded " + cited(value));
    }
    if (i < actual.size()) return differ(recorded, actual[i].first + " is not recorded");
    return true;
}

// Returns false so that a caller can report and leave in one statement. The first difference ends
// the replay.
bool Replay::differ(long long pass, const std::string& what) {
    verdict_.kind = Verdict::Kind::Differs;
    verdict_.what = "differs at pass " + std::to_string(pass) + ": " + what;
    over_ = true;
    return false;
}

bool Replay::badFile(const std::string& what) {
    verdict_.kind = Verdict::Kind::BadFile;
    verdict_.what = what;
    over_ = true;
    return false;
}

// Lines are counted from 1 over the whole file, check lines included.
bool Replay::damaged(long long line, const std::string& what) {
    return badFile("damaged at line " + std::to_string(line) + ": " + what);
}

}  // namespace session
