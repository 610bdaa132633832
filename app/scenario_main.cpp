// blixo-scenario: runs the game headlessly under a scenario script (a file, or standard input).
#include <iostream>

#include "app/scenario_program.h"

int main(int argc, char** argv) {
    return runScenario(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout, std::cerr);
}
