#include "screens/game.h"

Game::Game() : form1(*this), form2(*this), form4(*this), form5(*this), form6(*this) {}

platform::headless::Program Game::scriptProgram() {
    platform::headless::Program program;
    program.forms = forms();
    program.defaultForm = &form1;
    for (auto [name, value] : {std::pair{"gspeed", &handOver.gspeed}, {"gname1", &handOver.gname1},
                               {"gname2", &handOver.gname2}, {"gscore1", &handOver.gscore1},
                               {"gscore2", &handOver.gscore2}})
        program.globals[name] = {[value] { return *value; }, [value](const platform::Value& v) {
                                     *value = v;
                                     return true;
                                 }};
    program.start = [this] { start(); };
    program.substep = [this] { form1.substep(); };
    program.pass = [this] { form1.pass(); };
    return program;
}
