// Arbitrary bytes as a recording: the driver replays them and answers with status 0 or 1 and
// its last line, or status 2 and one short printable line on standard error, and nothing
// crashes, hangs, leaks or trips a sanitizer.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/scenario_program.h"
#include "tests/recording_files.h"

namespace {

// A few matches of virtual time at most, so that a long wait in a file's unchecked tail finds
// bugs, not timeouts.
constexpr std::int64_t kVirtualTimeLimitMs = 5 * 60 * 1000;
// "blixo-scenario: fuzz.rec: " and what is wrong, quoted at most 200 characters and "...".
constexpr std::size_t kLongestErrorLine = 240;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Half the inputs (those of even length) have their checks made true, so that what the
    // fuzzer changes inside a block runs rather than stops at the block's check.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream recording(size % 2 ? bytes : tests::withTrueChecks(bytes));
    std::ostringstream out, err;
    const int status = replayRecording(recording, "fuzz.rec", out, err, kVirtualTimeLimitMs);
    const std::string said = out.str(), errors = err.str();
    if (status < 0 || status > 2 || (status == 2) != !errors.empty() || (status == 2) != said.empty()) std::abort();
    if (status == 2) {
        if (errors.size() > kLongestErrorLine || errors.find('\n') != errors.size() - 1) std::abort();
        for (std::size_t i = 0; i + 1 < errors.size(); ++i)
            if (static_cast<unsigned char>(errors[i]) < 0x20 || errors[i] == 0x7F) std::abort();
        return 0;
    }
    const std::string verdict = status == 0 ? "replay: agrees over " : "replay: differs at pass ";
    if (said.rfind(verdict, 0) != 0 || said.find('\n') != said.size() - 1) std::abort();
    return 0;
}
