#include "rules/seat_rules.h"

#include <algorithm>
#include <string>

#include "platform/input_words.h"
#include "platform/screens.h"

namespace {

using platform::Input;

using screens::StartMenu;

// A control of the start menu as a click names it.
std::string onMenu(const char* control) { return std::string(StartMenu::kName) + "." + control; }

// A seat's text boxes on the start menu: his name, then his age.
std::array<const char*, 2> boxesOf(int seat) {
    if (seat == 1) return {StartMenu::kName1, StartMenu::kAge1};
    return {StartMenu::kName2, StartMenu::kAge2};
}

// A name typed at either machine is kept to this many bytes of shown characters.

std::string focusName() {
    const platform::Control* c = platform::screens().focus();
    return c && c->form ? c->form->name() + "." + c->name : "";
}

bool typing() {
    const platform::Control* c = platform::screens().focus();
    return c && c->kind == platform::Kind::TextBox;
}

// A direction key of either group becomes the same direction in the seat's own group.
Input ownKey(int seat, Input input) {
    const auto own = Game::keysOf(seat).directions, other = Game::keysOf(3 - seat).directions;
    if (auto at = std::find(other.begin(), other.end(), input.key); at != other.end())
        input.key = own[std::size_t(at - other.begin())];
    return input;
}

}  // namespace

namespace rules {

std::vector<Input> SeatRules::operator()(int seat, const Input& input) {
    std::map<int, int>& down = down_[std::size_t(seat - 1)];
    if (input.kind == Input::Kind::KeyUp) {
        const auto held = down.find(input.key);
        if (held == down.end()) return {};  // its press gave the game no key
        const Input up{Input::Kind::KeyUp, held->second, {}};
        down.erase(held);
        return {up};
    }
    std::vector<Input> given = become(seat, input);
    if (input.kind != Input::Kind::KeyDown) return given;
    const auto pressed =
        std::find_if(given.begin(), given.end(), [](const Input& in) { return in.kind == Input::Kind::KeyDown; });
    const int key = pressed == given.end() ? 0 : pressed->key;
    // A held key repeats as further presses. When a repeat goes down as another key than the
    // first press (the focus came to a box or left it), or as none, the first comes up before.
    if (const auto held = down.find(input.key); held != down.end() && held->second != key) {
        given.insert(given.begin(), {Input::Kind::KeyUp, held->second, {}});
        down.erase(held);
    }
    if (key) down[input.key] = key;
    return given;
}

std::vector<Input> SeatRules::become(int seat, const Input& input) {
    const std::array<const char*, 2> own = boxesOf(seat), others = boxesOf(3 - seat);
    const auto clicks = [&input](const char* box) { return input.text == onMenu(box); };
    int& box = box_[std::size_t(seat - 1)];
    // Typing and editing keys go into the seat's box in use, which takes the caret first.
    const auto intoBox = [&](const Input& in) {
        std::vector<Input> given;
        const std::string inUse = onMenu(own[std::size_t(box)]);
        if (focusName() != inUse) given.push_back({Input::Kind::Click, 0, inUse});
        given.push_back(in);
        return given;
    };
    switch (input.kind) {
    case Input::Kind::Click:
        if (auto at = std::find_if(own.begin(), own.end(), clicks); at != own.end()) {
            box = int(at - own.begin());
            return {input};
        }
        if (std::any_of(others.begin(), others.end(), clicks)) return {};
        if (input.text == onMenu(StartMenu::kHelp)) {
            if (seat == here_ && game_.form4.loaded()) game_.form4.help();
            return {};
        }
        return seat == 1 ? std::vector<Input>{input} : std::vector<Input>{};
    case Input::Kind::Text: {
        if (!typing()) return {};
        // Only as much as the box still has room for, whole characters.
        const std::string& held = game_.form4.find(own[std::size_t(box)])->Text.get();
        Input cut{Input::Kind::Text, 0, {}};
        for (std::size_t i = 0, n; i < input.text.size() && (n = platform::shownCharacter(std::string_view(input.text).substr(i))) > 0 &&
                                   held.size() + cut.text.size() + n <= kLongestName;
             i += n)
            cut.text.append(input.text, i, n);
        return cut.text.empty() ? std::vector<Input>{} : intoBox(cut);
    }
    case Input::Kind::KeyDown:
        if (typing() && input.key == platform::vk::Tab) {
            box = 1 - box;  // Tab goes between the seat's own boxes
            return {{Input::Kind::Click, 0, onMenu(own[std::size_t(box)])}};
        }
        return typing() ? intoBox(input) : std::vector<Input>{ownKey(seat, input)};
    case Input::Kind::KeyUp:
    case Input::Kind::Close: return {};
    }
    return {};
}

bool onlyTheHostClicks(const Input& input) {
    if (input.kind != Input::Kind::Click) return false;
    const auto on = [&input](const char* form, const char* control) {
        return input.text == std::string(form) + "." + control;
    };
    return std::any_of(std::begin(StartMenu::kLevels), std::end(StartMenu::kLevels),
                       [&](const char* level) { return on(StartMenu::kName, level); }) ||
           on(StartMenu::kName, StartMenu::kNext) || on(screens::Results::kName, screens::Results::kPlay) ||
           on(screens::Results::kName, screens::Results::kMenu);
}

std::vector<std::string> boxesOfSeat(int seat) {
    const std::array<const char*, 2> boxes = boxesOf(seat);
    return {onMenu(boxes[0]), onMenu(boxes[1])};
}

}  // namespace rules
