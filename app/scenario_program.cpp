#include "app/scenario_program.h"

#include <filesystem>
#include <fstream>
#include <memory>

#include "opponent/opponent.h"
#include "platform/headless/script_words.h"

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
    // A script names the strength (normal when it names none) or gives the player back with "off".
    program.computer.knows = [](const std::string& strength) {
        return strength.empty() || strength == "off" || opponent::strengthNamed(strength);
    };
    auto seats = std::make_shared<opponent::Seats>(std::array{Game::keysOf(1), Game::keysOf(2)});
    program.computer.hand = [seats](int player, const std::string& strength, std::uint64_t seed) {
        if (strength == "off")
            seats->giveBack(player);
        else
            seats->hand(player, strength.empty() ? opponent::Strength::Normal : *opponent::strengthNamed(strength), seed);
    };
    return program;
}

int runScenario(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
    using platform::headless::printable;
    if (args.size() > 1) {
        err << "usage: blixo-scenario [FILE]\n";
        return 2;
    }
    std::ifstream file;
    if (!args.empty()) {
        const std::string& path = args[0];
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec)) {
            err << "blixo-scenario: cannot read " << printable(path) << ": it is a folder\n";
            return 2;
        }
        file.open(path);
        if (!file) {
            err << "blixo-scenario: cannot read " << printable(path) << "\n";
            return 2;
        }
    }
    Game game;
    platform::headless::ScriptRunner runner(scriptProgram(game), args.empty() ? in : file, out, err);
    return runner.run();
}
