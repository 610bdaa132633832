// The seat rules, called as the lockstep calls them: each seat's inputs in turn, at the moment
// they are due, and whatever the rules give handed to the shared game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/seat_rules.h"
#include "platform/headless/script_runner.h"
#include "platform/input_words.h"
#include "platform/platform.h"
#include "screens/game.h"

namespace {

using platform::Input;
namespace vk = platform::vk;

Input press(int key) { return {Input::Kind::KeyDown, key, {}}; }
Input release(int key) { return {Input::Kind::KeyUp, key, {}}; }
Input type(const char* text) { return {Input::Kind::Text, 0, text}; }
Input click(const char* control) { return {Input::Kind::Click, 0, control}; }

struct Step {
    int seat;
    Input input;
    int waitMs = 0;  // after it
};

// A key going down or up in the shared game, and the seat it came from.
struct Key {
    int seat;
    Input::Kind kind;
    int key;
    bool operator==(const Key&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Key& k) {
    return out << "seat " << k.seat << (k.kind == Input::Kind::KeyDown ? " press " : " release ")
               << platform::keyName(k.key);
}

// Both seats' steps through the seat rules into the game; notes every key the game receives.
class Seats final : public platform::InputSource {
public:
    Seats(Game& game, const std::vector<Step>& steps) : rules_(game, 1), steps_(steps) {}
    bool next(platform::Outside& game) override {
        if (at_ == steps_.size()) return false;
        const Step& step = steps_[at_++];
        for (const Input& given : rules_(step.seat, step.input)) {
            if (given.kind == Input::Kind::KeyDown || given.kind == Input::Kind::KeyUp)
                keys.push_back({step.seat, given.kind, given.key});
            game.send(given);
        }
        game.runUntil(game.now() + step.waitMs * platform::kUnitsPerMs);
        return true;
    }
    std::vector<Key> keys;

private:
    rules::SeatRules rules_;
    std::vector<Step> steps_;
    std::size_t at_ = 0;
};

// Whatever a press becomes in the shared game (a key of the seat's own group, a key typed into
// his box, or nothing), its release becomes the same, so that no key stays down in the game or
// in its recording: the same key comes up, at the latest when the held key goes down as another.
TEST(SeatRules, EveryKeyThatGoesDownComesUpAsTheSameKey) {
    const auto down = [](int seat, int key) { return Key{seat, Input::Kind::KeyDown, key}; };
    const auto up = [](int seat, int key) { return Key{seat, Input::Kind::KeyUp, key}; };
    // The host starts: the intro, and the match 6 s later.
    const auto start = [](int waitMs) { return Step{1, click("Form4.Image1"), waitMs}; };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<Key> keys;
        const char* screen;  // in front at the end
    } cases[] = {
        {"a letter of the host's keys typed by the guest",
         {{2, press('E')}, {2, type("e")}, {2, release('E')}},
         {down(2, 'E'), up(2, 'E')},
         "Form4"},
        {"an editing key of the host that is one of the guest's directions",
         {{1, press(vk::Home)}, {1, release(vk::Home)}},
         {down(1, vk::Home), up(1, vk::Home)},
         "Form4"},
        {"Tab between the guest's boxes", {{2, press(vk::Tab)}, {2, release(vk::Tab)}}, {}, "Form4"},
        {"a release with no press", {{2, release(vk::PageDown)}}, {}, "Form4"},
        {"a key held in the guest's box while the match begins, repeating",
         {{2, press('S')}, start(100), {2, press('S'), 6500}, {2, press('S')}, {2, release('S')}},
         {down(2, 'S'), up(2, 'S'), down(2, vk::Down), down(2, vk::Down), up(2, vk::Down)},
         "Form1"},
        {"a direction pressed in the match and released on the results",
         {start(6500), {2, press('D'), 91000}, {1, press(vk::Up)}, {2, release('D')}, {1, release(vk::Up)}},
         {down(2, vk::Right), down(1, 'W'), up(2, vk::Right), up(1, 'W')},
         "Form6"},
    };
    for (const Case& c : cases) {
        Game game;
        Seats seats(game, c.steps);
        platform::headless::Witness witness;
        platform::Machine machine(seats, witness);
        machine.run([&game] { game.start(); });
        EXPECT_EQ(seats.keys, c.keys) << c.what;
        ASSERT_FALSE(game.stack().empty()) << c.what;
        EXPECT_EQ(game.stack().front()->name(), c.screen) << c.what;
    }
}

}  // namespace
