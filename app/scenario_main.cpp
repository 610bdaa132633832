// blixo-scenario: runs the game headlessly under a scenario script (a file, or standard input).
#include <fstream>
#include <iostream>

#include "app/scenario_program.h"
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
    platform::headless::ScriptRunner runner(scriptProgram(game), script, std::cout, std::cerr);
    return runner.run();
}
