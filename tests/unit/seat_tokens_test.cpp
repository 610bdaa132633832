// The desktop's kept seats: a seat that could not be taken back keeps its token for the next
// try, unless the server said the seat is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/seat_tokens.h"

namespace {

namespace fs = std::filesystem;

// A $XDG_STATE_HOME of the test's own, gone after it.
struct StateHome {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    StateHome() : folder(fs::temp_directory_path() / ("blixo-seats-" + std::to_string(::getpid()))) {
        // The value is copied into a string because setenv below may invalidate the pointer from
        // getenv.
        if (const char* was = std::getenv("XDG_STATE_HOME")) before = was;
        fs::create_directories(folder);
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~StateHome() {
        if (before)
            ::setenv("XDG_STATE_HOME", before->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
        fs::remove_all(folder);
    }
    fs::path folder;
    // Empty when the variable was not set at all, in which case the destructor unsets it instead
    // of leaving it blank.
    std::optional<std::string> before;
};

}  // namespace

TEST(HeldSeat, ASeatNotTakenBackKeepsItsTokenUnlessTheServerSaidItIsGone) {
    // Declared first so that it outlives every held seat; its destructor also runs when an ASSERT
    // leaves the test early.
    const StateHome home;
    const std::string code = "7K3QXM", token(32, 'e');
    const fs::path file = home.folder / "blixo-blaxo" / "rooms" / (code + ".guest");
    struct Case {
        const char* what;
        // No value means that no answer came from the server, so nothing is known against the
        // seat.
        std::optional<rooms::Refusal> refusal;
        bool kept;
    } cases[] = {
        {"the server could not be reached", std::nullopt, true},    {"busy", rooms::Refusal::Busy, true},
        {"shutting down", rooms::Refusal::Shutdown, true},          {"late", rooms::Refusal::Late, false},
        {"full (a wrong token)", rooms::Refusal::Full, false},      {"unknown room", rooms::Refusal::Unknown, false},
        {"the match outgrew the log", rooms::Refusal::Long, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew for each case, since a final refusal deletes the file.
        ASSERT_TRUE(HeldSeat::keep(code, false, token).has_value());
        {
            // The inner block destroys this seat before the file is checked, so the check sees
            // what remains for a later try.
            std::optional<HeldSeat> held = HeldSeat::leftIn(code);
            ASSERT_TRUE(held.has_value());
            EXPECT_EQ(held->token(), token);
            EXPECT_EQ(held->notTakenBack(c.refusal), c.kept);
        }
        EXPECT_EQ(fs::exists(file), c.kept);
        const std::optional<HeldSeat> again = HeldSeat::leftIn(code);
        EXPECT_EQ(again.has_value(), c.kept);
        if (again) {
            EXPECT_EQ(again->token(), token);
        }
        // Clears a kept token before the next case; removing a file that is already gone is no
        // error.
        fs::remove(file);
    }
}
