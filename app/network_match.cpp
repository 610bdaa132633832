/*
 * Ties a game and its seats to the lockstep and words the wait for the other machine; the setup
 * refers to the game and the rules without owning them, so both must outlive it.
 */
#include "app/network_match.h"

session::Identity ourIdentity() { return {BLIXO_VERSION, Game::kRules}; }

session::Lockstep::Setup lockstepSetup(Game& game, SeatRules& rules, int seat, const session::wire::Welcome& welcome,
                                       Pace pace) {
    return {
        .seat = seat,
        .timeOfDay = welcome.timeOfDay,
        .inputDelay = welcome.inputDelay,
        .seatInputs = std::ref(rules),
        .digest = [&game] { return digestWord(game); },
        // EXIT, on the start menu or the results screen, leaves the match as Escape does.
        .leaves =
            [](const platform::Input& input) {
                // The click's text is matched as screen name, dot, button name, so the same button
                // name on another screen does not leave.
                return input.kind == platform::Input::Kind::Click &&
                       (input.text == std::string(screens::StartMenu::kName) + "." + screens::StartMenu::kExit ||
                        input.text == std::string(screens::Results::kName) + "." + screens::Results::kExit);
            },
        .live = pace.live,
        .realTime = pace.realTime,
        .fallBack = std::move(pace.fallBack),
        .history = {},
        .caughtUp = {},
    };
}

std::string waitingLine(const platform::Link& link, std::chrono::milliseconds waited) {
    // Told whatever the wait so far; only the plain wait below is held back, empty at 249 ms and
    // shown from 250.
    if (const auto away = link.away())
        return (away->here ? "reconnecting to the room server (" : "the other player is reconnecting (") +
               std::to_string(away->seconds) + " s)";
    return waited >= std::chrono::milliseconds(250) ? "waiting for the other player" : "";
}
