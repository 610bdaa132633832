#include "rules/digest.h"

#include "rules/state_hash.h"

namespace rules {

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

std::vector<std::pair<std::string, std::string>> digestFields(Game& game) {
    const Score score = scoreOf(game);
    const platform::Control* puck = game.form1.loaded() ? game.form1.b : nullptr;
    StateHash hash;
    for (const platform::Form* form : game.forms()) hash.add(*form, game.stack());
    const HandOver& h = game.handOver;
    for (const platform::Value* v : {&h.gspeed, &h.gname1, &h.gname2, &h.gscore1, &h.gscore2}) hash.add(*v);
    return {
        // (Player 2's first: the order every recording has been made with.)
        {"score", score.player2 + "-" + score.player1},
        {"puck", puck ? platform::formatSingle(puck->Left) + "," + platform::formatSingle(puck->Top) : "none"},
        {"hash", hash.hex()},
    };
}

std::uint64_t digestWord(Game& game) {
    StateHash hash;
    for (const auto& [name, value] : digestFields(game)) {
        hash.add(name);
        hash.add(value);
    }
    return hash.value();
}

}  // namespace rules
