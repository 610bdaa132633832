// blixo-scenario: runs the game headlessly under a scenario script (a file, or standard input),
// alone or as one side of a network game.
#include <iostream>

#include "app/script_front.h"
#include "app/scenario_program.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (isNetworkScenario(args)) return runNetworkScenario(args, std::cin, std::cout, std::cerr);
    return runScenario(args, std::cin, std::cout, std::cerr);
}
