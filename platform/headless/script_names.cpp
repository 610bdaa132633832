/*
 * Turns the dotted names of a script into places in the program's state, then reads and writes
 * those places. The parsing happens once and yields a Ref, which holds a variable by pointer and
 * so must not outlive it. A control is held by form and name instead and looked up again on each
 * access, because its form may or may not be loaded at that moment.
 */
#include "platform/headless/script_names.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "platform/controls.h"
#include "platform/headless/script_words.h"

namespace platform::headless {

namespace {

[[noreturn]] void unknown(const std::string& name) { throw ScriptError{"unknown name " + name}; }

}  // namespace

Form* formNamed(const Program& program, const std::string& name) {
    Form* form = nullptr;
    for (Form* f : program.forms)
        if (f->name() == name) form = f;
    return form;
}

Ref resolve(const Program& program, const std::string& name) {
    Ref ref;
    if (name == "launches") { ref.launches = true; return ref; }
    std::vector<std::string> parts;
    std::stringstream ss(name);
    for (std::string p; std::getline(ss, p, '.');) parts.push_back(p);
    if (parts.empty() || parts.size() > 3) unknown(name);
    Form* form = formNamed(program, parts[0]);
    // A lone word is tried as a global before it is taken as a variable of the default form, so a
    // global hides a screen variable of the same name.
    if (!form) {
        if (parts.size() == 1) {
            if (auto it = program.globals.find(name); it != program.globals.end()) {
                ref.var = &it->second;
                return ref;
            }
        }
        if (parts.size() == 3) unknown(name);
        form = program.defaultForm;
    } else {
        parts.erase(parts.begin());
    }
    ref.form = form;
    // With the form's name removed, one part is a variable and two are a control and its property:
    // F.C.Left leaves C and Left, while a bare F leaves nothing and is rejected below.
    if (parts.size() == 1) {
        auto it = form->vars().find(parts[0]);
        if (it == form->vars().end()) unknown(name);
        ref.var = &it->second;
        return ref;
    }
    if (parts.size() != 2 || !form->hasDesignControl(parts[0])) unknown(name);
    ref.control = parts[0];
    ref.property = parts[1];
    static const char* known[] = {"Left", "Top", "Width", "Height", "Visible", "X1", "Y1", "X2", "Y2",
                                  "Caption", "ForeColor", "Text", "Enabled", "Interval"};
    if (std::find(std::begin(known), std::end(known), ref.property) == std::end(known))
        throw ScriptError{"unknown property " + name};
    // Only a control that can be found now is asked for the property; otherwise the list above is
    // the whole test.
    if (Control* c = form->find(ref.control)) {
        Value probe;
        if (!c->get(ref.property, probe)) throw ScriptError{ref.control + " has no property " + ref.property};
    }
    return ref;
}

std::optional<Value> read(const Ref& ref, int launches) {
    if (ref.launches) return Value::number(launches);
    if (ref.var) return ref.var->get();
    Control* c = ref.form->loaded() ? ref.form->find(ref.control) : nullptr;
    if (!c) return std::nullopt;
    Value v;
    c->get(ref.property, v);
    return v;
}

void write(const Ref& ref, const Value& value, const std::string& name, const std::string& word) {
    if (ref.launches) throw ScriptError{"launches is read only"};
    std::string why;
    if (ref.var) {
        why = ref.var->set(value);
    } else {
        Control* c = ref.form->loaded() ? ref.form->find(ref.control) : nullptr;
        if (!c) throw ScriptError{name + " is not loaded"};
        bool text = ref.property == "Caption" || ref.property == "Text";
        // Caption and Text take only text, the other properties only non-text, so a quoted 5 for
        // Left stops here. An empty reason means success.
        if (text != (value.kind() == Value::Kind::Text)) why = "wrong kind of value";
        else why = c->set(ref.property, value);
    }
    if (!why.empty()) throw ScriptError{name + ": " + why + ": " + word};
}

}  // namespace platform::headless
