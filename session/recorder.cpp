/*
 * Stands between a source of inputs and the machine: a call that sets the clock, sends an input or
 * grants time becomes a line of text, then goes on to the machine. Lines gather in one block in
 * memory, which is written out whole, closed by a line with its checksum. Single passes granted
 * while a loop runs are only counted at first, so that count must be written before another line
 * is, or the recording would lose its order. Digests and checks that are due are written before
 * the wrapped source is asked for more.
 */
#include "session/recorder.h"

#include <charconv>
#include <ostream>

#include "platform/input_words.h"
#include "platform/value.h"

namespace session {

namespace {

[[noreturn]] void refuse(const std::string& what) { throw Unrecordable("cannot record " + what); }

// A word of a line: not empty, no blank, no control character, and no '=' when `name`.
bool isWord(std::string_view w, bool name = false) {
    if (w.empty()) return false;
    // The cast lets bytes above 0x7F through, as in UTF-8 names: where char is signed they would
    // be negative and count as control characters.
    for (char c : w)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || (name && c == '=')) return false;
    return true;
}

}  // namespace

Recorder::Recorder(platform::InputSource& inner, Blocks& out, const Header& header, Digest digest)
    : inner_(inner), out_(out), digest_(std::move(digest)) {
    if (!isWord(header.version) || !isWord(header.window) || !(header.opponent.empty() || isWord(header.opponent)) ||
        header.rules < 0)
        refuse("a header with blanks in its words");
    block_.reserve(kBlockWritten);
    put(kMagic);
    number(std::uint64_t(kFormat));
    endLine();
    const auto headerLine = [this](std::string_view key, std::string_view value) {
        put("# ");
        put(key);
        put(" ");
        put(value);
        endLine();
    };
    headerLine("version", header.version);
    headerLine("rules", std::to_string(header.rules));
    headerLine("window", header.window);
    if (!header.opponent.empty()) headerLine("opponent", header.opponent);
    // The header makes a block of its own. No machine is known yet, so the moment of this check is
    // 0.
    writeCheck();
}

bool Recorder::next(platform::Outside& outside) {
    proxy_.outside = &outside;
    const bool digest = outside.passes() - digestAt_ >= kPassesPerDigest;
    if (digest) writeDigest();
    // The file is written at a park without a digest where it can, so that no pass of the game
    // bears both costs; it waits no longer than a second more.
    const std::int64_t sinceCheck = outside.now() - checkAt_;
    if ((sinceCheck >= kTimePerCheck && (!digest || sinceCheck >= 2 * kTimePerCheck)) || block_.size() >= kBlockWritten)
        writeCheck();
    // Both flags hold for one call of the source, which may grant time once.
    proxy_.granted = proxy_.refused = false;
    const bool more = inner_.next(proxy_);
    // The refused passes would run as a wait once the program is idle, which no line says.
    if (more && proxy_.refused) refuse("a source that goes on after its passes were refused");
    return more;
}

void Recorder::noteComputer(int player, const std::string& strength, std::uint64_t seed) {
    if ((player != 1 && player != 2) || !isWord(strength)) refuse("a computer without a player or a strength");
    writeMergedPasses();
    put("computer ");
    number(std::uint64_t(player));
    put(" ");
    put(strength);
    put(" ");
    number(seed);
    endLine();
}

void Recorder::finish(bool programEnded) {
    writeDigest();
    put(programEnded ? "# end program" : "# end inputs");
    endLine();
    writeCheck();
    out_.drain();
}

// ---- What the source does ---------------------------------------------------------------

void Recorder::Proxy::setTimeOfDay(std::int64_t seconds) {
    // The last second taken is 86399, which is 23:59:59.
    if (seconds < 0 || seconds >= 24 * 3600) refuse("a time of day beyond the day");
    r_.writeMergedPasses();
    r_.put("clock ");
    r_.put(platform::timeOfDayWord(seconds));
    r_.endLine();
    outside->setTimeOfDay(seconds);
}

void Recorder::Proxy::send(platform::Input input) {
    using Kind = platform::Input::Kind;
    r_.writeMergedPasses();
    switch (input.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
        if (input.key < 0 || std::uint64_t(input.key) > platform::kMaxKeyCode) refuse("a key code beyond a byte");
        r_.put(input.kind == Kind::KeyDown ? "press " : "release ");
        r_.put(platform::keyName(input.key));
        break;
    case Kind::Text: {
        // A recording is read line by line, so a line break left after quoting would split the
        // input in two.
        const std::string quoted = platform::Value::text(input.text).toScript();
        if (quoted.find('\n') != std::string::npos) refuse("a typed text of several lines");
        r_.put("type ");
        r_.put(quoted);
        break;
    }
    case Kind::Click:
        if (!isWord(input.text)) refuse("a click on no control's name");
        r_.put("click ");
        r_.put(input.text);
        break;
    case Kind::Close: r_.put("# close"); break;
    }
    r_.endLine();
    outside->send(std::move(input));
}

void Recorder::Proxy::runUntil(std::int64_t moment) {
    const std::int64_t span = moment - outside->now();
    // The line holds a span from now, not the moment itself, and only in whole milliseconds; a
    // remainder would be lost and the replay would drift.
    if (span < 0 || span % platform::kUnitsPerMs) refuse("a wait that is not a whole number of milliseconds");
    if (std::uint64_t(span / platform::kUnitsPerMs) > kLongestWaitMs) refuse("a wait longer than a day");
    if (granted) refuse("two grants of time in one call of a source");
    granted = true;
    // A source whose passes were refused may still wait in the same call, and that wait makes up
    // for the refusal.
    refused = false;
    r_.writeMergedPasses();
    r_.put("wait ");
    r_.number(std::uint64_t(span / platform::kUnitsPerMs));
    r_.endLine();
    outside->runUntil(moment);
}

bool Recorder::Proxy::runPasses(int count) {
    if (count < 0 || std::uint64_t(count) > kMostPasses) refuse("more passes than a day holds");
    if (granted) refuse("two grants of time in one call of a source");
    if (count == 1 && outside->inLoop()) {
        // The real game's pace: one line for a run of single passes.
        granted = true;
        // Thirty such calls in a row end up as one line, "passes 30", once something else has to
        // be written.
        ++r_.mergedPasses_;
        return outside->runPasses(1);
    }
    // Written before the machine answers, so passes that it refuses have their line too.
    r_.writeMergedPasses();
    r_.put("passes ");
    r_.number(std::uint64_t(count));
    r_.endLine();
    const bool ran = outside->runPasses(count);
    (ran ? granted : refused) = true;
    return ran;
}

// ---- Writing ------------------------------------------------------------------------------

void Recorder::put(std::string_view text) { block_.append(text); }

void Recorder::number(std::uint64_t n) {
    char digits[24];
    // The largest 64-bit number has 20 digits, so the buffer cannot run out.
    block_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void Recorder::endLine() {
    // The length leaves out the line break, so a line of exactly kLongestLine bytes passes.
    if (block_.size() - lineStart_ > kLongestLine) refuse("a line longer than 4 KB");
    block_.push_back('\n');
    lineStart_ = block_.size();
}

void Recorder::writeMergedPasses() {
    if (mergedPasses_ == 0) return;
    put("passes ");
    number(std::uint64_t(mergedPasses_));
    endLine();
    mergedPasses_ = 0;
}

void Recorder::writeDigest() {
    // The passes come first, so that a replay has run them all when it reaches this digest and
    // compares the same state.
    writeMergedPasses();
    digestAt_ = proxy_.outside ? proxy_.outside->passes() : 0;
    const auto digest = digest_();
    for (const auto& [name, value] : digest)
        if (!isWord(name, true) || !(value.empty() || isWord(value))) refuse("a digest with blanks in its words");
    put(stateLine(digestAt_, digest));
    endLine();
}

void Recorder::writeCheck() {
    writeMergedPasses();
    // The checksum covers the block up to here, merged passes included, but not the check line
    // itself.
    const std::uint32_t crc = crc32(block_);
    put("# check ");
    put(hexWord(crc, 8));
    endLine();
    // One write of the whole block: a game killed meanwhile leaves whole blocks behind.
    out_.write(block_);
    block_.clear();
    // An offset into the block, so it goes back to 0 with it.
    lineStart_ = 0;
    checkAt_ = proxy_.outside ? proxy_.outside->now() : 0;
}

}  // namespace session
