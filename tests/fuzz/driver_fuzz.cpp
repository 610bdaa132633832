// Arbitrary bytes as a scenario script: the driver reads them and runs the game under them.
// Whatever the script says, the driver answers with status 0, 1 or 2 and a short error line
// that holds no control character, and nothing crashes, hangs, leaks or trips a sanitizer.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/scenario_program.h"
#include "screens/game.h"

namespace {

// A few matches of virtual time at most, so that `wait` with a huge count finds bugs, not
// timeouts.
constexpr std::int64_t kVirtualTimeLimitMs = 5 * 60 * 1000;
// "line N: " and the message, which quotes at most 80 characters of the line, and "...".
constexpr std::size_t kLongestErrorLine = 140;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Game game;
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out, err;
    platform::headless::ScriptRunner runner(scriptProgram(game), script, out, err);
    runner.endAtVirtualTime(kVirtualTimeLimitMs);
    int status = runner.run();
    if (status < 0 || status > 2) std::abort();
    std::string errors = err.str();
    if (errors.size() > kLongestErrorLine || (status == 2) != !errors.empty()) std::abort();
    for (std::size_t i = 0; i + 1 < errors.size(); ++i)
        if (static_cast<unsigned char>(errors[i]) < 0x20 || errors[i] == 0x7F) std::abort();
    return 0;
}
