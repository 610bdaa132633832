#include "app/scenario_program.h"

#include <memory>

#include "opponent/opponent.h"

platform::headless::Program scriptProgram(Game& game) {
    platform::headless::Program program;
    program.forms = game.forms();
    program.defaultForm = &game.form1;
    HandOver& h = game.handOver;
    for (auto variable : {std::pair{"gspeed", &h.gspeed}, {"gname1", &h.gname1}, {"gname2", &h.gname2},
                          {"gscore1", &h.gscore1}, {"gscore2", &h.gscore2}}) {
        platform::Value* value = variable.second;  // a plain variable: clang 14 captures no bindings
        program.globals[variable.first] = {[value] { return *value; }, [value](const platform::Value& v) {
            *value = v;
            return std::string();
        }};
    }
    program.start = [&game] { game.start(); };
    program.substep = [&game] { game.form1.substep(); };
    program.pass = [&game] { game.form1.pass(); };
    auto seats = std::make_shared<opponent::Seats>(std::array{Game::keysOf(1), Game::keysOf(2)});
    program.computer = [seats](int player, const std::string& strength, std::uint64_t seed) {
        if (auto s = opponent::strengthNamed(strength))
            seats->hand(player, *s, seed);
        else
            seats->giveBack(player);
    };
    return program;
}
