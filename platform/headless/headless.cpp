/*
 * Runs the program against a text script instead of a window, with time that moves only as the
 * script lets it. Lines are read in two places: runIdle when no loop of the program is running,
 * and giveWay when one is, so a line can run deep inside program code. Keys, clicks and typed text
 * stay in pending_ until a wait, a passes line or the next giveWay delivers them. The end of the
 * script and script errors are thrown, unwinding whatever program code is active, and run turns
 * them into its status.
 */
#include "platform/headless/headless.h"

#include <cctype>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

#include "platform/screens.h"

namespace platform::headless {

namespace {

struct ScriptEnd {};    // no more lines
struct ScriptError {};  // reported; the run stops with status 2

constexpr std::int64_t kUnitsPerSecond = 1000 * kUnitsPerMs;

// Splits at white space but keeps a quoted text as one word, with its quotes and backslashes, so
// that it can still be told from a bare word. A backslash takes the next character along, so an
// escaped quote does not close the text. ok turns false when the closing quote is missing.
std::vector<std::string> splitWords(const std::string& line, bool& ok) {
    std::vector<std::string> words;
    ok = true;
    std::size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
        std::string w;
        if (line[i] == '"') {
            w += line[i++];
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                w += c;
                if (c == '\\' && i < line.size()) { w += line[i++]; continue; }
                if (c == '"') { closed = true; break; }
            }
            if (!closed) ok = false;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        words.push_back(w);
    }
    return words;
}

// A lone letter or digit gives its character code, and a longer run of digits is the code itself:
// a gives 65, 5 gives 53, but 05 gives 5. At most five digits are taken, which keeps stoi within
// an int. The result is -1 for an unknown key.
int keyCode(const std::string& k) {
    static const std::map<std::string, int> named = {
        {"Space", vk::Space}, {"Escape", vk::Escape}, {"Return", vk::Return}, {"Tab", vk::Tab},
        {"Up", vk::Up}, {"Down", vk::Down}, {"Left", vk::Left}, {"Right", vk::Right},
        {"Home", vk::Home}, {"End", vk::End}, {"PageUp", vk::PageUp}, {"PageDown", vk::PageDown},
        {"Shift", vk::Shift}, {"Control", vk::Control},
    };
    if (auto it = named.find(k); it != named.end()) return it->second;
    if (k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0])))
        return std::toupper(static_cast<unsigned char>(k[0]));
    if (k.size() == 1 && std::isdigit(static_cast<unsigned char>(k[0]))) return k[0];
    if (!k.empty() && k.size() <= 5 && std::all_of(k.begin(), k.end(), [](char c) { return std::isdigit(c); }))
        return std::stoi(k);
    return -1;
}

// Numbers, booleans and colours compare with one another by number. A plain number on either side
// allows a difference of 0.001, so 2.0004 matches 2; otherwise they must be equal. Any other pair
// must be of the same kind, and two empty values match.
bool sameValue(const Value& a, const Value& e) {
    using K = Value::Kind;
    auto numeric = [](const Value& v) { return v.kind() == K::Number || v.kind() == K::Boolean || v.kind() == K::Colour; };
    if (numeric(a) && numeric(e)) {
        if (a.kind() == K::Number || e.kind() == K::Number) return std::fabs(a.toNumber() - e.toNumber()) <= 0.001;
        return a.toNumber() == e.toNumber();
    }
    if (a.kind() != e.kind()) return false;
    return a.kind() == K::Empty || a.textValue() == e.textValue();
}

}  // namespace

// A resolved name: a variable (of a screen or outside every screen), a control's property,
// or the count of help viewers started.
struct ScriptRunner::Ref {
    // Points into the vars of a screen or the program's globals, which own the entry. It stays
    // null for a control's property, where form, control and property are filled instead.
    const Form::Var* var = nullptr;
    Form* form = nullptr;
    std::string control, property;
    bool launches = false;
};

// The script's clock starts at noon; clockOffset_ is what gets added to now_ to make the time of
// day.
ScriptRunner::ScriptRunner(Program program, std::istream& script, std::ostream& out, std::ostream& err)
    : program_(std::move(program)), script_(script), out_(out), err_(err),
      clockOffset_(12 * 3600 * kUnitsPerSecond) {}

// Returns 0 when the checks held, 1 when one failed and 2 on a script error. The backend is put in
// place and the hook and screens are cleared before start, because a loop begun there already
// reads the script through giveWay. A program that ends by itself still returns the result of the
// checks made so far.
int ScriptRunner::run() {
    setBackend(this);
    setPassHook({});
    Screens::get().reset();
    try {
        program_.start();
        runIdle();
    } catch (const ScriptEnd&) {
    } catch (const ScriptError&) {
        return 2;
    } catch (const ProgramEnd&) {
        out_ << "ended\n";
    }
    out_.flush();
    return failed_ ? 1 : 0;
}

// Does not return, so code after a call may count on the condition that was tested.
void ScriptRunner::error(const std::string& message) {
    err_ << "line " << lineNo_ << ": " << message << "\n";
    throw ScriptError{};
}

// Whole seconds are rounded down even below zero: half a second before 0 gives -1, which the
// double remainder turns into 59.
int ScriptRunner::clockSecond() {
    std::int64_t t = clockOffset_ + now_;
    std::int64_t s = t / kUnitsPerSecond - (t % kUnitsPerSecond < 0 ? 1 : 0);
    return int(((s % 60) + 60) % 60);
}

// Timers due by moment tick on the way, each with now_ brought up to its own due time. The next
// one is asked for anew after each tick, since a handler may start or stop timers. Time never goes
// back: an overdue timer ticks at now_, and the last step does nothing if a handler has already
// carried time past moment.
void ScriptRunner::advanceTo(std::int64_t moment) {
    auto& screens = Screens::get();
    for (;;) {
        std::int64_t due = screens.nextTimerDue();
        if (due < 0 || due > moment) break;
        if (due > now_) now_ = due;
        screens.tickDueTimer(now_);
    }
    if (moment > now_) now_ = moment;
}

void ScriptRunner::handlePending() {
    while (!pending_.empty()) {
        // The event leaves the queue before it is handled, because its handler may start a loop
        // whose giveWay comes back here and would deliver it a second time.
        Event e = pending_.front();
        pending_.pop_front();
        auto& screens = Screens::get();
        switch (e.type) {
        case Event::Type::KeyDown: screens.keyDown(e.key); break;
        case Event::Type::KeyUp: screens.keyUp(e.key); break;
        case Event::Type::Text: screens.typeText(e.text); break;
        case Event::Type::Click:
            // The control may have gone with its screen since the click was queued.
            if (Control* c = controlByName(e.text)) screens.click(c);
            break;
        }
    }
}

// One pass of a program loop, returning when a pass period has gone by since entry. A running
// passes or wait uses up the pass; with neither, script lines run right here until one of them
// sets such a time. After passes 2 the current pass counts as the first and the next call as the
// second, and the call after that reads the next line.
void ScriptRunner::giveWay() {
    ++giveWays_;
    ++giveWayEntries_;
    // A guard object, since an end or error thrown by a script line leaves through here and
    // giveWays_ must still drop.
    struct Leave {
        int& n;
        ~Leave() { --n; }
    } leave{giveWays_};
    const std::int64_t deadline = now_ + kPassPeriod;
    runPassHook();
    handlePending();
    for (;;) {
        if (passesLeft_ > 0) {
            advanceTo(deadline);
            --passesLeft_;
            return;
        }
        if (waitEnd_ >= 0) {
            // A wait that reaches past this pass is kept for the next one. One that ends inside it
            // stops there, and the following lines run at that moment: a wait of one and a half
            // periods takes a full pass and half of the second.
            if (waitEnd_ >= deadline) {
                advanceTo(deadline);
                if (waitEnd_ == deadline) waitEnd_ = -1;
                return;
            }
            advanceTo(waitEnd_);
            waitEnd_ = -1;
            continue;
        }
        executeLine();
    }
}

// Drives the script while no program loop is running. The loop has no exit of its own; only an
// exception ends it.
void ScriptRunner::runIdle() {
    handlePending();
    for (;;) {
        if (passesLeft_ > 0) {
            // The loop ended during `passes`: the rest of that time still passes.
            waitEnd_ = now_ + passesLeft_ * kPassPeriod;
            passesLeft_ = 0;
        }
        if (waitEnd_ >= 0) {
            // With a pass hook the wait goes by in pass periods, the hook taking its turn after each.
            std::int64_t end = hasPassHook() ? std::min(waitEnd_, now_ + kPassPeriod) : waitEnd_;
            if (end == waitEnd_) waitEnd_ = -1;
            advanceTo(end);
            runPassHook();
            continue;
        }
        executeLine();
    }
}

// Blank lines and those starting with # are passed over, but lineNo_ counts them so that messages
// name the right line of the script.
void ScriptRunner::executeLine() {
    std::string line;
    for (;;) {
        if (!std::getline(script_, line)) throw ScriptEnd{};
        ++lineNo_;
        std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        break;
    }
    bool ok = true;
    auto words = splitWords(line, ok);
    if (!ok) error("unterminated text");
    execute(words);
}

// Only a loaded screen is searched; otherwise the result is null, and handlePending drops the
// click.
Control* ScriptRunner::controlByName(const std::string& formDotControl) {
    auto dot = formDotControl.find('.');
    for (Form* f : program_.forms)
        if (f->name() == formDotControl.substr(0, dot) && f->loaded())
            return f->find(formDotControl.substr(dot + 1));
    return nullptr;
}

// Tries the readings in a fixed order: launches, a screen's name in front, a variable outside
// every screen, then the default screen. With no screen called A, A.Left is control A of the
// default screen. A misspelt control is an error even while its screen is closed, since
// hasDesignControl also knows the controls of a screen not loaded.
ScriptRunner::Ref ScriptRunner::resolve(const std::string& name) {
    Ref ref;
    if (name == "launches") { ref.launches = true; return ref; }
    std::vector<std::string> parts;
    std::stringstream ss(name);
    for (std::string p; std::getline(ss, p, '.');) parts.push_back(p);
    if (parts.empty() || parts.size() > 3) error("unknown name " + name);
    Form* form = nullptr;
    for (Form* f : program_.forms)
        if (f->name() == parts[0]) form = f;
    if (!form) {
        if (parts.size() == 1) {
            if (auto it = program_.globals.find(name); it != program_.globals.end()) {
                ref.var = &it->second;
                return ref;
            }
        }
        if (parts.size() == 3) error("unknown name " + name);
        form = program_.defaultForm;
    } else {
        parts.erase(parts.begin());
    }
    ref.form = form;
    if (parts.size() == 1) {
        auto it = form->vars().find(parts[0]);
        if (it == form->vars().end()) error("unknown name " + name);
        ref.var = &it->second;
        return ref;
    }
    if (parts.size() != 2 || !form->hasDesignControl(parts[0])) error("unknown name " + name);
    ref.control = parts[0];
    ref.property = parts[1];
    static const char* known[] = {"Left", "Top", "Width", "Height", "Visible", "X1", "Y1", "X2", "Y2",
                                  "Caption", "ForeColor", "Text", "Enabled", "Interval"};
    if (std::find(std::begin(known), std::end(known), ref.property) == std::end(known))
        error("unknown property " + name);
    // Whether a control has the property can only be asked of a live one, so on a closed screen
    // this test is left out.
    if (Control* c = form->find(ref.control)) {
        Value probe;
        if (!c->get(ref.property, probe)) error(ref.control + " has no property " + ref.property);
    }
    return ref;
}

// Lists the screens in Screens order with + for visible and - for hidden, then the focus, as in A+
// B- focus=A.x.
std::string ScriptRunner::screensWords() {
    std::string s;
    for (Form* f : Screens::get().order()) s += f->name() + (f->visible() ? "+ " : "- ");
    Control* c = Screens::get().focus();
    return s + "focus=" + (c ? c->form->name() + "." + c->name : std::string("none"));
}

// A failed check is noted and the script goes on; run returns 1 for it at the end.
void ScriptRunner::check(bool ok, const std::string& name, const std::string& actual, const std::string& expected) {
    if (ok) return;
    failed_ = true;
    out_ << "FAIL line " << lineNo_ << ": " << name << " is " << actual << ", expected " << expected << "\n";
}

// Carries out one line. Keys, clicks and texts are only queued here, so a check right after a
// press still sees the state before it.
void ScriptRunner::execute(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    auto need = [&](std::size_t n) {
        if (w.size() != n) error("wrong number of words for " + cmd);
    };
    auto count = [&](const std::string& s) {
        // Nine digits at most keep the value below 2147483648, so the cast to int in passes cannot
        // overflow.
        if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(c); }))
            error("not a whole number: " + s);
        return std::stoll(s);
    };
    // Reading a name: its value in the driver's form, or "unloaded".
    auto read = [&](const Ref& r, Value& v) {
        if (r.launches) { v = Value::number(launches_); return true; }
        if (r.var) { v = r.var->get(); return true; }
        Control* c = r.form->loaded() ? r.form->find(r.control) : nullptr;
        if (!c) return false;
        c->get(r.property, v);
        return true;
    };

    if (cmd == "clock") {
        need(2);
        int h, m, s;
        char c1, c2;
        std::stringstream ss(w[1]);
        if (!(ss >> h >> c1 >> m >> c2 >> s) || c1 != ':' || c2 != ':' || h > 23 || m > 59 || s > 59 || h < 0 || m < 0 ||
            s < 0)
            error("malformed time " + w[1]);
        // now_ is taken off so that the clock shows the given time at this very moment. After
        // clock 12:00:59 and wait 1000 the second is 0.
        clockOffset_ = (h * 3600 + m * 60 + s) * kUnitsPerSecond - now_;
    } else if (cmd == "wait") {
        need(2);
        // The end is set before the events go out, so a loop started by one of them spends the
        // wait inside its own giveWay calls.
        waitEnd_ = now_ + count(w[1]) * kUnitsPerMs;
        handlePending();
    } else if (cmd == "passes") {
        need(2);
        // Pending events come first: a queued direction key may be what starts the loop.
        long long entries = giveWayEntries_;
        // Set before the events are delivered, because a loop they start uses up these passes.
        // That loop may be over again by the test below, which therefore wants both no giveWay
        // active and no new entry since this line began.
        passesLeft_ = int(count(w[1]));
        handlePending();
        if (giveWays_ == 0 && giveWayEntries_ == entries) error("passes with no loop running");
    } else if (cmd == "press" || cmd == "release") {
        need(2);
        int code = keyCode(w[1]);
        if (code < 0) error("unknown key " + w[1]);
        pending_.push_back({cmd == "press" ? Event::Type::KeyDown : Event::Type::KeyUp, code, {}});
    } else if (cmd == "click") {
        need(2);
        auto dot = w[1].find('.');
        Form* form = nullptr;
        for (Form* f : program_.forms)
            if (dot != std::string::npos && f->name() == w[1].substr(0, dot)) form = f;
        // The name is checked now so that a misspelt one is reported at its own line rather than
        // dropped at delivery.
        if (!form || !form->hasDesignControl(w[1].substr(dot + 1))) error("unknown control " + w[1]);
        if (!form->loaded()) error(w[1] + " is not loaded");
        pending_.push_back({Event::Type::Click, 0, w[1]});
    } else if (cmd == "type") {
        need(2);
        auto v = parseScriptValue(w[1]);
        if (!v || v->kind() != Value::Kind::Text) error("type needs a quoted text");
        pending_.push_back({Event::Type::Text, 0, v->textValue()});
    } else if (cmd == "set") {
        need(3);
        Ref r = resolve(w[1]);
        auto v = parseScriptValue(w[2]);
        if (!v) error("malformed value " + w[2]);
        if (r.launches) error("launches is read only");
        if (r.var) {
            if (!r.var->set(*v)) error("wrong kind of value for " + w[1]);
        } else {
            Control* c = r.form->loaded() ? r.form->find(r.control) : nullptr;
            if (!c) error(w[1] + " is not loaded");
            // Caption and Text take only a quoted text, and the other properties refuse one.
            bool text = r.property == "Caption" || r.property == "Text";
            if (text != (v->kind() == Value::Kind::Text)) error("wrong kind of value for " + w[1]);
            c->set(r.property, *v);
        }
    } else if (cmd == "substep" || cmd == "pass") {
        need(1);
        if (!program_.defaultForm->loaded()) error(program_.defaultForm->name() + " is not loaded");
        (cmd == "substep" ? program_.substep : program_.pass)();
    } else if (cmd == "print") {
        if (w.size() < 2) error("print needs a name");
        std::string line;
        for (std::size_t i = 1; i < w.size(); ++i) {
            Ref r = resolve(w[i]);
            Value v;
            line += (i > 1 ? " " : "") + w[i] + "=" + (read(r, v) ? v.toScript() : "unloaded");
        }
        out_ << line << "\n";
    } else if (cmd == "expect") {
        need(3);
        Ref r = resolve(w[1]);
        Value v;
        bool present = read(r, v);
        // The bare word asks for the control to be absent. A text of the same letters keeps its
        // quotes through splitWords, so the two cannot be confused.
        if (w[2] == "unloaded") {
            check(!present, w[1], present ? v.toScript() : "unloaded", "unloaded");
        } else {
            auto e = parseScriptValue(w[2]);
            if (!e) error("malformed value " + w[2]);
            check(present && sameValue(v, *e), w[1], present ? v.toScript() : "unloaded", e->toScript());
        }
    } else if (cmd == "cues" || cmd == "expect-cues") {
        std::string actual;
        for (auto& c : cues_) actual += (actual.empty() ? "" : " ") + c;
        // Either command empties the list, so each sees only the cues since the one before.
        cues_.clear();
        if (cmd == "cues") {
            need(1);
            out_ << "cues:" << (actual.empty() ? "" : " ") << actual << "\n";
        } else {
            std::string expected;
            for (std::size_t i = 1; i < w.size(); ++i) expected += (i > 1 ? " " : "") + w[i];
            check(actual == expected, "cues", "[" + actual + "]", "[" + expected + "]");
        }
    } else if (cmd == "screens" || cmd == "expect-screens") {
        std::string actual = screensWords();
        if (cmd == "screens") {
            need(1);
            out_ << "screens: " << actual << "\n";
        } else {
            // The words are joined with single spaces, the form screensWords gives, so the
            // script's own spacing does not matter.
            std::string expected;
            for (std::size_t i = 1; i < w.size(); ++i) expected += (i > 1 ? " " : "") + w[i];
            check(actual == expected, "screens", actual, expected);
        }
    } else if (cmd == "computer") {
        if (w.size() < 2 || w.size() > 4) error("wrong number of words for computer");
        if (w[1] != "1" && w[1] != "2") error("no player " + w[1]);
        std::size_t next = 2;
        std::string strength = "normal";
        // A word that does not begin with a digit is the strength, otherwise it is left for the
        // seed: computer 2 7 means normal strength and seed 7.
        if (next < w.size() && !std::isdigit(static_cast<unsigned char>(w[next][0]))) strength = w[next++];
        if (strength != "easy" && strength != "normal" && strength != "hard" && strength != "off")
            error("unknown strength " + strength);
        std::uint64_t seed = 0;
        if (next < w.size()) {
            const std::string& s = w[next++];
            // Any nineteen digits fit in 64 unsigned bits; twenty might not.
            if (s.size() > 19 || !std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(c); }))
                error("not a whole number: " + s);
            seed = std::stoull(s);
        }
        // Catches a word left over after the seed, as in computer 1 7 8.
        if (next < w.size()) error("wrong number of words for computer");
        if (!program_.computer) error("no computer opponent in this program");
        program_.computer(w[1] == "1" ? 1 : 2, strength, seed);
    } else {
        error("unknown command " + cmd);
    }
}

}  // namespace platform::headless
