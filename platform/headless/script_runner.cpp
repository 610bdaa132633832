/*
 * Runs a scenario script against the program: each line becomes an input, a grant of time, a
 * direct change of state, or a check. run hands the program's start to the machine, which calls
 * back into next whenever it wants to know what happens next; next reads up to one meaningful
 * line, and execute finds its command in a table, converts the words and calls the handler.
 * Handlers that reach the machine do so through the Outside that next has just stored. A bad line
 * throws ScriptError and ends the run with status 2, while a failed expectation only sets a flag,
 * so later lines still run and the status becomes 1.
 */
#include "platform/headless/script_runner.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string_view>

#include "platform/headless/script_words.h"
#include "platform/screens.h"

namespace platform::headless {

namespace {

// What a word after a command must be.
enum class Kind {
    Whole,     // a whole number
    Time,      // HH:MM:SS
    Key,       // a key's name or code
    Control,   // FORM.CONTROL of the program
    Text,      // a quoted text
    Name,      // a name of the program's state
    Value,     // a value
    Expected,  // a value, or `unloaded`
    Player,    // 1 or 2
    Word,      // any word, read by the command itself
};

constexpr std::size_t kAny = SIZE_MAX;
// A script error quotes the line's words; a huge line is not repeated whole.
constexpr std::size_t kQuoted = 80;

// No words give an empty string, which cues tests to avoid a trailing blank.
std::string joined(const std::vector<std::string>& words) {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : " ") + w;
    return s;
}

}  // namespace

// A word after the command, read as its kind asks.
struct ScriptRunner::Arg {
    std::string word;            // as written
    std::uint64_t number = 0;    // Whole, Key, Player; Time: seconds after midnight
    std::string text;            // Text: the text itself
    Ref name;                    // Name
    std::optional<Value> value;  // Value; Expected (nothing: `unloaded`)
};

// execute checks the word count and fills each Arg by its kind before calling run, so a handler
// may use its first `least` arguments, and the field their kind fills, without testing them.
struct ScriptRunner::Command {
    std::string_view word;
    // May be empty only where `most` is 0, because execute indexes the last kind for any word
    // beyond the list.
    std::vector<Kind> kinds;  // of the words after it; the last kind repeats
    std::size_t least, most;  // how many words may follow
    void (ScriptRunner::*run)(const Args&);
    const char* needs = nullptr;  // what a line without enough words lacks, if not counted
};

// A new command needs a row here and a look at the side checks in execute: unless named there, it
// is allowed to a host and a guest but refused to a watcher.
const ScriptRunner::Command ScriptRunner::kCommands[] = {
    {"clock", {Kind::Time}, 1, 1, &ScriptRunner::clock},
    {"wait", {Kind::Whole}, 1, 1, &ScriptRunner::wait},
    {"passes", {Kind::Whole}, 1, 1, &ScriptRunner::passes},
    {"press", {Kind::Key}, 1, 1, &ScriptRunner::press},
    {"release", {Kind::Key}, 1, 1, &ScriptRunner::release},
    {"click", {Kind::Control}, 1, 1, &ScriptRunner::click},
    {"type", {Kind::Text}, 1, 1, &ScriptRunner::type},
    {"set", {Kind::Name, Kind::Value}, 2, 2, &ScriptRunner::set},
    {"substep", {}, 0, 0, &ScriptRunner::substep},
    {"pass", {}, 0, 0, &ScriptRunner::pass},
    {"print", {Kind::Name}, 1, kAny, &ScriptRunner::print, "a name"},
    {"expect", {Kind::Name, Kind::Expected}, 2, 2, &ScriptRunner::expect},
    {"cues", {}, 0, 0, &ScriptRunner::cues},
    {"expect-cues", {Kind::Word}, 0, kAny, &ScriptRunner::expectCues},
    {"screens", {}, 0, 0, &ScriptRunner::screens},
    {"expect-screens", {Kind::Word}, 0, kAny, &ScriptRunner::expectScreens},
    {"computer", {Kind::Player, Kind::Word}, 1, 3, &ScriptRunner::computer},
};

namespace {

// A number too long for 64 bits arrives saturated rather than refused, so callers bound it with
// atMost.
std::uint64_t whole(const std::string& word) {
    auto n = wholeWord(word);
    if (!n) throw ScriptError{"not a whole number: " + word};
    return *n;
}

// A command's whole number, which may be no larger than `most`.
std::uint64_t atMost(std::uint64_t n, const std::string& word, std::uint64_t most) {
    // The comparison is made on the unsigned 64-bit number, before a caller narrows it to a
    // smaller or signed type.
    if (n > most) throw ScriptError{"too large (at most " + std::to_string(most) + "): " + word};
    return n;
}

// A step of the program on its default screen, which must be loaded.
void onDefaultForm(const Program& program, const std::function<void()>& step) {
    if (!program.defaultForm->loaded()) throw ScriptError{program.defaultForm->name() + " is not loaded"};
    step();
}

Value valueOf(const std::string& word) {
    std::string why;
    auto v = parseScriptValue(word, &why);
    if (!v) throw ScriptError{why + ": " + word};
    return *v;
}

}  // namespace

ScriptRunner::ScriptRunner(Program program, std::istream& script, std::ostream& out, std::ostream& err)
    : program_(std::move(program)), script_(script), out_(out), err_(err), machine_(*this, witness_) {}

int ScriptRunner::run() {
    try {
        programEnded_ = machine_.run(program_.start) == Machine::Ending::ProgramEnded;
        if (programEnded_) out_ << "ended\n";
    } catch (const ScriptError& e) {
        // Only next advances lineNo_, so it still names the line being run when the error was
        // thrown.
        err_ << "line " << lineNo_ << ": " << printable(e.message, kQuoted) << "\n";
        return 2;
    }
    out_.flush();
    return failed_ ? 1 : 0;
}

bool ScriptRunner::next(Outside& outside) {
    outside_ = &outside;
    std::string line;
    for (;;) {
        if (!std::getline(script_, line)) return false;
        ++lineNo_;
        std::size_t first = line.find_first_not_of(" \t\r");
        // Only a # that comes first makes a comment. In "wait 5 # pause" it is an ordinary word,
        // and the line is refused for having too many.
        if (first == std::string::npos || line[first] == '#') continue;
        break;
    }
    auto words = splitWords(line);
    if (!words) throw ScriptError{"unterminated text"};
    // (only blanks that are not counted as such above leave no words)
    if (!words->empty()) execute(*words);
    return true;
}

void ScriptRunner::execute(const std::vector<std::string>& w) {
    const std::string& word = w[0];
    const Command* command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                          [&](const Command& c) { return c.word == word; });
    if (command == std::end(kCommands)) throw ScriptError{"unknown command " + word};
    // Sides are checked before any word is converted, so a forbidden command is reported as such
    // even when its words are wrong too.
    if (side_ != Side::Alone && (word == "set" || word == "substep" || word == "pass" || word == "computer"))
        throw ScriptError{word + " would change one side's copy of a network game"};
    if (side_ == Side::Guest && word == "clock") throw ScriptError{"the time of day is the host's"};
    if (side_ == Side::Watcher && word != "wait" && word != "passes" && word != "print" && word != "expect" &&
        word != "screens" && word != "expect-screens")
        throw ScriptError{"a watcher does not play: " + word + " is not for a watcher"};
    const std::size_t count = w.size() - 1;
    // Comes before the general count check so that a bare "print" says "print needs a name".
    if (count < command->least && command->needs) throw ScriptError{word + " needs " + command->needs};
    if (count < command->least || count > command->most) throw ScriptError{"wrong number of words for " + word};

    // All words are converted before the handler runs, so an error in the last one leaves the
    // program untouched by this line.
    Args args;
    for (std::size_t i = 0; i < count; ++i) {
        Arg a;
        a.word = w[i + 1];
        // The last kind repeats: in "computer 1 x 7" the indexes 0, 1, 2 become 0, 1, 1, that is
        // Player, Word, Word.
        switch (command->kinds[std::min(i, command->kinds.size() - 1)]) {
        case Kind::Whole: a.number = whole(a.word); break;
        case Kind::Time:
            if (auto t = timeOfDay(a.word)) a.number = std::uint64_t(*t);
            else throw ScriptError{"malformed time " + a.word};
            break;
        case Kind::Key: {
            const int code = keyCode(a.word);
            if (code < 0) throw ScriptError{"unknown key " + a.word};
            // keyCode gives 256 for any larger decimal code, so "300" ends here and not as an
            // unknown key.
            if (code > int(kMaxKeyCode)) throw ScriptError{"key code too large (at most 255): " + a.word};
            a.number = std::uint64_t(code);
            break;
        }
        case Kind::Control: {
            const auto dot = a.word.find('.');
            // Without a dot the form stays null, and the test below stops before it uses dot + 1.
            // Whether the screen is loaded is left to click.
            Form* form = dot == std::string::npos ? nullptr : formNamed(program_, a.word.substr(0, dot));
            if (!form || !form->hasDesignControl(a.word.substr(dot + 1))) throw ScriptError{"unknown control " + a.word};
            break;
        }
        case Kind::Text: {
            auto v = parseScriptValue(a.word);
            if (!v || v->kind() != Value::Kind::Text) throw ScriptError{word + " needs a quoted text"};
            a.text = v->textValue();
            break;
        }
        case Kind::Name: a.name = resolve(program_, a.word); break;
        case Kind::Value: a.value = valueOf(a.word); break;
        case Kind::Expected:
            // A quoted "unloaded" keeps its quotes in the word, so it is still read as a text
            // value.
            if (a.word != "unloaded") a.value = valueOf(a.word);
            break;
        case Kind::Player:
            if (a.word != "1" && a.word != "2") throw ScriptError{"no player " + a.word};
            a.number = a.word == "1" ? 1 : 2;
            break;
        case Kind::Word: break;
        }
        args.push_back(std::move(a));
    }
    (this->*command->run)(args);
}

std::string ScriptRunner::joinedWords(const Args& args) {
    std::vector<std::string> words;
    for (const Arg& a : args) words.push_back(a.word);
    return joined(words);
}

void ScriptRunner::check(bool ok, const std::string& name, const std::string& actual, const std::string& expected) {
    if (ok) return;
    failed_ = true;
    out_ << "FAIL line " << lineNo_ << ": " << name << " is " << actual << ", expected " << expected << "\n";
}

// Gives, for example, "MAIN+ HELP- focus=MAIN.OK", with + for a visible screen. expectScreens
// compares this with words joined by single blanks, so the spacing matters.
std::string ScriptRunner::screensWords() {
    std::string s;
    for (Form* f : platform::screens().order()) s += f->name() + (f->visible() ? "+ " : "- ");
    Control* c = platform::screens().focus();
    return s + "focus=" + (c ? c->form->name() + "." + c->name : std::string("none"));
}

// ---- The commands -----------------------------------------------------------------------

void ScriptRunner::clock(const Args& a) { outside_->setTimeOfDay(std::int64_t(a[0].number)); }

void ScriptRunner::wait(const Args& a) {
    // Virtual time counts in 64 bits: half of them hold millions of years of waiting.
    const std::int64_t now = outside_->now();
    // Keeps now plus the wait within INT64_MAX / 2, and dividing by kUnitsPerMs keeps the
    // multiplication from overflowing. Once now is past that half, only "wait 0" is accepted.
    const std::int64_t room = std::max<std::int64_t>(INT64_MAX / 2 - now, 0);
    outside_->runUntil(now + std::int64_t(atMost(a[0].number, a[0].word, std::uint64_t(room / kUnitsPerMs))) * kUnitsPerMs);
}

void ScriptRunner::passes(const Args& a) {
    if (!outside_->runPasses(int(atMost(a[0].number, a[0].word, INT_MAX)))) throw ScriptError{"passes with no loop running"};
}

// Only queues the key. The program handles it when a later wait or passes grants time, so an
// expect placed directly after sees the state from before; "wait 0" is enough to have it handled.
void ScriptRunner::press(const Args& a) { outside_->send({Input::Kind::KeyDown, int(a[0].number), {}}); }

void ScriptRunner::release(const Args& a) { outside_->send({Input::Kind::KeyUp, int(a[0].number), {}}); }

void ScriptRunner::click(const Args& a) {
    const std::string& control = a[0].word;
    // The screen's name was already resolved in execute, so formNamed finds it here. Loading is
    // tested when the line is read, not when the click is handled.
    if (!formNamed(program_, control.substr(0, control.find('.')))->loaded())
        throw ScriptError{control + " is not loaded"};
    outside_->send({Input::Kind::Click, 0, control});
}

void ScriptRunner::type(const Args& a) { outside_->send({Input::Kind::Text, 0, a[0].text}); }

void ScriptRunner::set(const Args& a) { write(a[0].name, *a[1].value, a[0].word, a[1].word); }

// Steps the program at once, inside the call to next, without granting time; inputs queued by
// earlier lines stay queued.
void ScriptRunner::substep(const Args&) { onDefaultForm(program_, program_.substep); }

void ScriptRunner::pass(const Args&) { onDefaultForm(program_, program_.pass); }

void ScriptRunner::print(const Args& a) {
    std::vector<std::string> shown;
    for (const Arg& name : a) {
        auto v = read(name.name, witness_.launches);
        shown.push_back(name.word + "=" + (v ? v->toScript() : "unloaded"));
    }
    out_ << joined(shown) << "\n";
}

void ScriptRunner::expect(const Args& a) {
    auto actual = read(a[0].name, witness_.launches);
    const std::string shown = actual ? actual->toScript() : "unloaded";
    const std::optional<Value>& expected = a[1].value;
    // Expecting `unloaded` passes only when read gives nothing. Otherwise an unloaded control
    // fails without being dereferenced, and numbers pass within 0.001: 2.0005 matches 2.
    if (!expected) check(!actual, a[0].word, shown, "unloaded");
    else check(actual && sameValue(*actual, *expected), a[0].word, shown, expected->toScript());
}

void ScriptRunner::cues(const Args&) {
    const std::string actual = joined(takeCues());
    out_ << "cues:" << (actual.empty() ? "" : " ") << actual << "\n";
}

void ScriptRunner::expectCues(const Args& a) {
    // Takes the cues whether or not they match, so the next check sees only newer ones. With no
    // words after the command, the line expects that no cue was played.
    const std::string actual = joined(takeCues()), expected = joinedWords(a);
    check(actual == expected, "cues", "[" + actual + "]", "[" + expected + "]");
}

std::vector<std::string> ScriptRunner::takeCues() {
    std::vector<std::string> cues;
    // The swap leaves the witness's list empty, so each cue is reported once.
    cues.swap(witness_.cues);
    return cues;
}

void ScriptRunner::screens(const Args&) { out_ << "screens: " << screensWords() << "\n"; }

void ScriptRunner::expectScreens(const Args& a) {
    const std::string actual = screensWords(), expected = joinedWords(a);
    check(actual == expected, "screens", actual, expected);
}

// computer PLAYER [STRENGTH] [SEED]: the strength's words are the program's own.
void ScriptRunner::computer(const Args& a) {
    const Program::Computer& opponent = program_.computer;
    if (!opponent.knows || !opponent.hand) throw ScriptError{"no computer opponent in this program"};
    std::size_t next = 1;
    std::string strength;  // the usual one
    // A leading digit marks a seed: "computer 1 7" means the usual strength with seed 7, and
    // "computer 1" the usual strength with seed 0.
    if (next < a.size() && !std::isdigit(static_cast<unsigned char>(a[next].word[0]))) strength = a[next++].word;
    if (!opponent.knows(strength)) throw ScriptError{"unknown strength " + strength};
    std::uint64_t seed = 0;
    if (next < a.size()) {
        const std::string& word = a[next++].word;
        seed = atMost(whole(word), word, UINT64_MAX - 1);  // (any more is taken as too large)
    }
    // "computer 1 7 8" passes the table's limit of three words, but 7 is taken as the seed and 8
    // is left over.
    if (next < a.size()) throw ScriptError{"wrong number of words for computer"};
    opponent.hand(int(a[0].number), strength, seed);
}

}  // namespace platform::headless
