#pragma once
// The program as a script sees it, and the script's names for its state: hand-over
// variables, screen variables and control properties.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/value.h"

namespace platform::headless {

// What the script works on: the program's screens, its variables outside any screen, the
// screen that names without a screen belong to, and how to start and step the program.
struct Program {
    std::vector<Form*> forms;
    std::map<std::string, Form::Var> globals;
    Form* defaultForm = nullptr;
    std::function<void()> start;
    std::function<void()> substep;  // on the default screen, which must be loaded
    std::function<void()> pass;
    // The computer opponent, in the program's own words for its strengths: whether it knows a
    // word, and handing player 1 or 2 to it at that strength with a seed. The word "" stands
    // for the usual strength; the program's word for giving the player back is one of them.
    struct Computer {
        std::function<bool(const std::string& strength)> knows;
        std::function<void(int player, const std::string& strength, std::uint64_t seed)> hand;
    } computer;
};

// A resolved name: a variable (of a screen or outside every screen), a control's property,
// or the count of help viewers started.
struct Ref {
    const Form::Var* var = nullptr;
    Form* form = nullptr;
    std::string control, property;
    bool launches = false;
};

// Resolves a name of the script; a ScriptError when it names nothing.
Ref resolve(const Program& program, const std::string& name);
// A screen of the program by its name, or nullptr.
Form* formNamed(const Program& program, const std::string& name);
// The value a name holds, or nothing when it is a control of a screen that is not loaded.
std::optional<Value> read(const Ref& ref, int launches);
// Writes a value; a ScriptError naming `name` and `word` when it cannot be written.
void write(const Ref& ref, const Value& value, const std::string& name, const std::string& word);

}  // namespace platform::headless
