/*
 * Gives recordings and replays their view of the game: a digest of its state, a closing summary,
 * and the computer's seats. A replay gets them bundled by replayingProgram, whose closures refer
 * to the game, so it must outlive them.
 */
#include "app/recording_program.h"

#include <array>
#include <memory>

#include "opponent/opponent.h"
#include "rules/digest.h"

session::Digest digestOf(Game& game) {
    return [&game] { return rules::digestFields(game); };
}

std::string replaySummary(const session::Replay::Verdict& verdict, long long passes, Game& game) {
    if (verdict.kind == session::Replay::Verdict::Kind::Differs) return "replay: " + verdict.what;
    const rules::Score score = rules::scoreOf(game);
    return "replay: agrees over " + std::to_string(passes) + " passes, score " + score.player1 + "-" + score.player2 +
           (verdict.cutShort ? ", cut short" : "");
}

bool knowsStrength(const std::string& strength) {
    return strength.empty() || strength == "off" || opponent::strengthNamed(strength);
}

// Seats for the computer, which takes its turns at the platform's pass hook.
ComputerHand computerSeats() {
    // Shared, because a std::function may be copied and its copies must all hand out the same
    // seats. A strength passed in must satisfy knowsStrength, since the name looked up is used
    // unchecked.
    auto seats = std::make_shared<opponent::Seats>(std::array{Game::keysOf(1), Game::keysOf(2)});
    return [seats](int player, const std::string& strength, std::uint64_t seed) {
        if (strength == "off")
            seats->giveBack(player);
        else
            seats->hand(player, strength.empty() ? opponent::Strength::Normal : *opponent::strengthNamed(strength), seed);
    };
}

session::Replay::Program replayingProgram(Game& game, const std::string& version) {
    return {version, Game::kRules, digestOf(game),
            [hand = computerSeats()](int player, const std::string& strength, std::uint64_t seed) {
                // An empty strength, which elsewhere means the usual one, is refused here; "off"
                // is accepted and gives the player back.
                if (strength.empty() || !knowsStrength(strength)) return false;
                hand(player, strength, seed);
                return true;
            }};
}

void nameTheComputer(Game& game, const session::Header& header) {
    if (!header.opponent.empty()) game.form4.computerName = "Computer";
}
