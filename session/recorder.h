#pragma once
// Records a run: a source of inputs that passes on whatever the source it wraps does, and
// writes it down, with digests of the program's state along the way.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "session/blocks.h"
#include "session/format.h"

namespace session {

// A call of a source that no recording line can stand for: a fault of the program, never of
// its players.
struct Unrecordable : std::logic_error {
    using std::logic_error::logic_error;
};

class Recorder final : public platform::InputSource {
public:
    // Writes the header block at once, and each block to `out` once it is checked.
    Recorder(platform::InputSource& inner, Blocks& out, const Header& header, Digest digest);
    Recorder(const Recorder&) = delete;

    bool next(platform::Outside& outside) override;
    // The program handed `player` to the computer at `strength` (a word: "hard", "off") with `seed`.
    void noteComputer(int player, const std::string& strength, std::uint64_t seed);
    // After the run: the last digest and the proper end, written and flushed.
    void finish(bool programEnded);
    // The error (an errno value) of the first write to the file that failed, known within a
    // tenth of a second of it (through a BlockWriter); 0 while all is written.
    int writeError() const { return out_.error(); }

private:
    // The machine's side, seen through the recorder: every call is written down, then passed on.
    class Proxy final : public platform::Outside {
    public:
        explicit Proxy(Recorder& recorder) : r_(recorder) {}
        platform::Outside* outside = nullptr;
        // In the current call of the source: time was granted; passes were asked for with no
        // loop to run them.
        bool granted = false, refused = false;

        std::int64_t now() const override { return outside->now(); }
        long long passes() const override { return outside->passes(); }
        bool inLoop() const override { return outside->inLoop(); }
        void setTimeOfDay(std::int64_t seconds) override;
        void send(platform::Input input) override;
        void runUntil(std::int64_t moment) override;
        bool runPasses(int count) override;

    private:
        Recorder& r_;
    };

    void put(std::string_view text);
    void number(std::uint64_t n);
    void endLine();
    void writeMergedPasses();
    void writeDigest();
    void writeCheck();

    platform::InputSource& inner_;
    Blocks& out_;
    Digest digest_;
    Proxy proxy_{*this};
    std::string block_;  // written since the last check
    std::size_t lineStart_ = 0;
    long long mergedPasses_ = 0;  // single passes granted in a row while a loop ran, not yet written
    long long digestAt_ = 0;      // the pass of the last digest
    std::int64_t checkAt_ = 0;    // the moment of the last check
};

}  // namespace session
