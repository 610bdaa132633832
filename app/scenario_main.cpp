// blixo-scenario: runs the game headlessly under a scenario script (a file, or standard input).
#include <fstream>
#include <iostream>

#include "platform/headless/headless.h"
#include "screens/game.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: blixo-scenario [FILE]\n";
        return 2;
    }
    std::ifstream file;
    if (argc == 2) {
        file.open(argv[1]);
        if (!file) {
            std::cerr << "blixo-scenario: cannot read " << argv[1] << "\n";
            return 2;
        }
    }
    std::istream& script = argc == 2 ? static_cast<std::istream&>(file) : std::cin;

    Game game;
    platform::headless::Program program;
    program.forms = game.forms();
    program.defaultForm = &game.form1;
    HandOver& h = game.handOver;
    for (auto [name, value] : {std::pair{"gspeed", &h.gspeed}, {"gname1", &h.gname1}, {"gname2", &h.gname2},
                               {"gscore1", &h.gscore1}, {"gscore2", &h.gscore2}})
        program.globals[name] = {[value] { return *value; }, [value](const platform::Value& v) {
                                     *value = v;
                                     return true;
                                 }};
    program.start = [&game] { game.start(); };
    program.substep = [&game] { game.form1.substep(); };
    program.pass = [&game] { game.form1.pass(); };
    platform::headless::ScriptRunner runner(std::move(program), script, std::cout, std::cerr);
    return runner.run();
}
