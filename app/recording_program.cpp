#include "app/recording_program.h"

#include <array>
#include <memory>

#include "opponent/opponent.h"
#include "session/state_hash.h"

Score scoreOf(Game& game) {
    // The match screen keeps the scores while it is loaded, and the results screen shows the
    // last match's once it is gone (the hand-over's are then cleared for the next match). The
    // match's score1 counts the goals in the left goal, which are player 2's.
    if (game.form6.loaded() && !game.form1.loaded())
        return {game.form6.find(screens::Results::kScore1)->Caption.get(),
                game.form6.find(screens::Results::kScore2)->Caption.get()};
    const bool inPlay = game.form1.loaded();
    const double score1 = (inPlay ? game.form1.score1 : game.handOver.gscore1).toNumber();
    const double score2 = inPlay ? game.form1.score2 : game.handOver.gscore2.toNumber();
    return {platform::formatNumber(score2), platform::formatNumber(score1)};
}

session::Digest digestOf(Game& game) {
    return [&game] {
        const Score score = scoreOf(game);
        const platform::Control* puck = game.form1.loaded() ? game.form1.b : nullptr;
        session::StateHash hash;
        for (const platform::Form* form : game.forms()) hash.add(*form, game.stack());
        const HandOver& h = game.handOver;
        for (const platform::Value* v : {&h.gspeed, &h.gname1, &h.gname2, &h.gscore1, &h.gscore2}) hash.add(*v);
        return std::vector<std::pair<std::string, std::string>>{
            // (Player 2's first: the order every recording has been made with.)
            {"score", score.player2 + "-" + score.player1},
            {"puck", puck ? platform::formatSingle(puck->Left) + "," + platform::formatSingle(puck->Top) : "none"},
            {"hash", session::hexWord(hash.value(), 16)},
        };
    };
}

std::string replaySummary(const session::Replay::Verdict& verdict, long long passes, Game& game) {
    if (verdict.kind == session::Replay::Verdict::Kind::Differs) return "replay: " + verdict.what;
    const Score score = scoreOf(game);
    return "replay: agrees over " + std::to_string(passes) + " passes, score " + score.player1 + "-" + score.player2 +
           (verdict.cutShort ? ", cut short" : "");
}

bool knowsStrength(const std::string& strength) {
    return strength.empty() || strength == "off" || opponent::strengthNamed(strength);
}

// Seats for the computer, which takes its turns at the platform's pass hook.
ComputerHand computerSeats() {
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
                if (strength.empty() || !knowsStrength(strength)) return false;
                hand(player, strength, seed);
                return true;
            }};
}

void nameTheComputer(Game& game, const session::Header& header) {
    if (!header.opponent.empty()) game.form4.computerName = "Computer";
}
