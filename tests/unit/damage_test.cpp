// Seeded random play of the whole game (menu, names, NEXT, intro, matches with both players'
// keys, goals and their pause, results, PLAY and MENU) painted as the window paints it: one
// canvas only where the damage tracker says something changed, with a notice coming, changing
// and going over it now and then. After every pass the canvas must equal the same scene
// painted whole, pixel for pixel. No display is needed: the painter draws
// with SDL's software renderer on a plain surface. Seeded (BLIXO_RANDOM_SEED), so a failure repeats.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/damage.h"
#include "platform/machine.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/notice.h"
#include "platform/sdl/painter.h"
#include "screens/game.h"

namespace platform::sdl {
void PrintTo(const Rect& r, std::ostream* out) { *out << r.x << "," << r.y << " " << r.w << "x" << r.h; }
}  // namespace platform::sdl

namespace {

using namespace platform;

constexpr int kPasses = 3000;
// As large as a common small display: full screen, the screens sit top left.
constexpr int kWidth = 1024, kHeight = 768;

struct PlayOver {};

// The canvas the window keeps, painted pass by pass where the damage lies, and the check
// that it shows what painting everything would.
class Canvas {
public:
    Canvas()
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888)),
          painted_(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888)),
          renderer_(SDL_CreateSoftwareRenderer(surface_)) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        painter_ = std::make_unique<sdl::Painter>(renderer_, fonts_, BLIXO_ASSETS);
        notice_ = std::make_unique<sdl::Notice>(renderer_, fonts_);
        damage_.setCanvas(kWidth, kHeight);
    }
    ~Canvas() {
        notice_.reset();
        painter_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(painted_);
        SDL_FreeSurface(surface_);
    }

    void showNotice(const std::string& text) {
        if (notice_->show(text, damage_)) redraw_ = true;
    }

    // Paints what changed, keeps that, paints all again and compares; empty when alike.
    std::string check(int pass) {
        const bool sceneChanged = takeSceneChange();
        if (std::exchange(redraw_, false) || sceneChanged) paint();
        SDL_BlitSurface(surface_, nullptr, painted_, nullptr);
        damage_.invalidate();
        paint();
        for (int y = 0; y < kHeight; ++y) {
            if (std::memcmp(row(painted_, y), row(surface_, y), kWidth * 4) == 0) continue;
            for (int x = 0; x < kWidth; ++x) {
                Uint32 damaged = pixel(painted_, x, y), whole = pixel(surface_, x, y);
                if (damaged == whole) continue;
                SDL_SaveBMP(painted_, "damage_test_painted.bmp");
                SDL_SaveBMP(surface_, "damage_test_whole.bmp");
                char what[160];
                std::snprintf(what, sizeof what, "pass %d: pixel %d,%d is #%06x where a whole redraw has #%06x", pass,
                              x, y, unsigned(damaged), unsigned(whole));
                return what;
            }
        }
        return "";
    }

private:
    // The screens, then the notice over them, within the damaged parts.
    void paint() {
        const Frame frame = painter_->nextFrame(damage_);
        painter_->paint(frame);
        for (const Rect& part : frame.damage.parts) notice_->draw(part);
        SDL_RenderFlush(renderer_);
    }

    static const Uint8* row(SDL_Surface* s, int y) { return static_cast<const Uint8*>(s->pixels) + y * s->pitch; }
    static Uint32 pixel(SDL_Surface* s, int x, int y) {
        Uint32 p;
        std::memcpy(&p, row(s, y) + x * 4, 4);
        return p & 0xffffff;
    }

    SDL_Surface* surface_;
    SDL_Surface* painted_;  // what the damaged places alone built
    SDL_Renderer* renderer_;
    sdl::Fonts fonts_;
    std::unique_ptr<sdl::Painter> painter_;
    std::unique_ptr<sdl::Notice> notice_;
    DamageTracker damage_;
    bool redraw_ = true;
};

// The players, at random: each time the machine asks, the canvas is checked, the next inputs
// are chosen by what the front screen is, and a pass's time is granted (now and then seconds
// more, as after a stall, so that matches end sooner).
class RandomPlay final : public InputSource, public Devices {
public:
    RandomPlay(Game& game, Canvas& canvas, std::uint64_t seed)
        : game_(game), canvas_(canvas), rng_(seed), noticeRng_(seed) {}

    int passes = 0;
    std::string failure;
    std::map<std::string, int> arrivals;  // how often each screen came to the front
    int plays = 0, menus = 0;             // PLAY and MENU clicked on the results screen

private:
    bool next(Outside& outside) override {
        // A notice of its own chance, so that the play goes as it would without one.
        if (std::bernoulli_distribution(0.02)(noticeRng_))
            canvas_.showNotice(kNotices[std::uniform_int_distribution<std::size_t>(0, std::size(kNotices) - 1)(noticeRng_)]);
        failure = canvas_.check(++passes);
        if (!failure.empty() || passes >= kPasses) throw PlayOver{};
        Form* front = platform::screens().front();
        if (front && front != lastFront_) ++arrivals[front->name()];
        lastFront_ = front;
        choose(front, outside);
        outside.runUntil(outside.now() + kPassPeriod + (chance(0.05) ? pick(1, 5) * 1000 * kUnitsPerMs : 0));
        return true;
    }
    void playCue(const std::string&) override {}
    std::string programFolder() override { return BLIXO_ASSETS; }
    void startHelpViewer(const std::string&) override {}

    void choose(Form* front, Outside& outside) {
        auto click = [&](Form& f, const char* name) { outside.send({Input::Kind::Click, 0, f.name() + "." + name}); };
        auto key = [&](int code) {
            // A press, and half the time its release at once; else the key is held till it is
            // pressed and released again.
            outside.send({Input::Kind::KeyDown, code, {}});
            if (chance(0.5)) outside.send({Input::Kind::KeyUp, code, {}});
        };
        if (front == &game_.form4) {
            switch (pick(0, 12)) {
            case 0: click(game_.form4, chance(0.5) ? screens::StartMenu::kName1 : screens::StartMenu::kName2); break;
            case 1: click(game_.form4, ("Label" + std::to_string(pick(1, 3))).c_str()); break;
            case 2: outside.send({Input::Kind::Text, 0, any(kNames)}); break;
            case 3: key(any(kEditKeys)); break;
            case 4:
                if (chance(0.3)) click(game_.form4, screens::StartMenu::kNext);  // once the names had their turn
                break;
            default: break;
            }
        } else if (front == &game_.form1) {
            for (int n = pick(0, 2); n > 0; --n) key(any(kPlayerKeys));
        } else if (front == &game_.form2) {
            if (chance(0.1)) key(vk::Space);
        } else if (front == &game_.form6 && chance(0.05)) {
            // PLAY and MENU by turns, so that both ways back are taken.
            bool play = plays <= menus;
            (play ? plays : menus)++;
            click(game_.form6, play ? screens::Results::kPlay : screens::Results::kMenu);
        }
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <typename T, std::size_t N>
    T any(const T (&from)[N]) {
        return from[std::size_t(pick(0, int(N) - 1))];
    }

    static constexpr int kPlayerKeys[] = {'W', 'S', 'A', 'D', 'Q', 'E', 'Z', 'C', vk::Up, vk::Down, vk::Left,
                                          vk::Right, vk::Home, vk::PageUp, vk::End, vk::PageDown, vk::Space};
    static constexpr int kEditKeys[] = {vk::Back, vk::Delete, vk::Left, vk::Right, vk::Home, vk::End, vk::Tab};
    // Short, long enough to scroll its box, and in scripts the face lacks.
    static constexpr const char* kNames[] = {"Ann", "Bob", "W", "Maximilian Wolfgang", "Ωμέγα", "名前", " "};
    // Hidden, one line, two lines, and a line too long for the canvas at the notice's size.
    static constexpr const char* kNotices[] = {"", "Waiting for the other player", "The other player left\nPress Escape",
                                               "Waiting for the other player at a-rather-long-host-name.example.org:7350"};

    Game& game_;
    Canvas& canvas_;
    std::mt19937_64 rng_;
    std::mt19937_64 noticeRng_;
    Form* lastFront_ = nullptr;
};

TEST(DamageTracking, PaintingOnlyTheDamagedPlacesShowsWhatAWholeRedrawShows) {
    ASSERT_EQ(SDL_Init(0), 0) << SDL_GetError();
    struct Quit {
        ~Quit() { SDL_Quit(); }
    } quit;
    Canvas canvas;
    Game game;
    const char* seedText = std::getenv("BLIXO_RANDOM_SEED");
    const std::uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : 20261215;
    RandomPlay play(game, canvas, seed);
    {
        // (Gone before the canvas: the closed screens' controls are freed while the painter lives.)
        Machine machine(play, play);
        try {
            machine.run([&game] { game.start(); });
        } catch (const PlayOver&) {
        }
    }
    ASSERT_EQ(play.failure, "") << "seed " << seed << "; the canvases are in damage_test_painted.bmp and damage_test_whole.bmp";
    ASSERT_EQ(play.passes, kPasses);
    // The play went everywhere: every screen, and both ways back from the results.
    for (Form* screen : game.forms())
        EXPECT_GT(play.arrivals[screen->name()], 0) << screen->name() << " never came to the front";
    EXPECT_GT(play.plays, 0);
    EXPECT_GT(play.menus, 0);
    std::cout << play.passes << " passes; in front: ";
    for (auto& [screen, times] : play.arrivals) std::cout << screen << " " << times << " times, ";
    std::cout << "PLAY " << play.plays << ", MENU " << play.menus << "\n";
}

// Places apart are drawn apart, overlapping ones as one, all cut to the canvas; an unchanged
// control damages nothing.
TEST(DamageTracking, PlacesApartStayApartAndOverlappingOnesMerge) {
    using platform::Rect;
    struct Case {
        const char* what;
        std::vector<Rect> moves;  // each a control's new place; all start at {0, 0, 0, 0}
        std::vector<Rect> parts;
    };
    const Case cases[] = {
        {"both mallets", {{50, 200, 20, 60}, {730, 200, 20, 60}}, {{50, 200, 20, 60}, {730, 200, 20, 60}}},
        {"overlapping", {{10, 10, 20, 20}, {25, 25, 20, 20}}, {{10, 10, 35, 35}}},
        {"touching edges only", {{10, 10, 10, 10}, {20, 10, 10, 10}}, {{10, 10, 10, 10}, {20, 10, 10, 10}}},
        {"a bridge joins two", {{0, 0, 10, 10}, {40, 0, 10, 10}, {5, 5, 40, 2}}, {{0, 0, 50, 10}}},
        {"a merged part swallows another", {{0, 0, 10, 10}, {12, 20, 10, 10}, {5, 5, 10, 20}}, {{0, 0, 22, 30}}},
        {"cut to the canvas", {{790, 590, 30, 30}, {-10, -10, 15, 15}}, {{790, 590, 10, 10}, {0, 0, 5, 5}}},
        {"off the canvas", {{900, 100, 10, 10}}, {}},
    };
    for (const Case& c : cases) {
        DamageTracker damage;
        damage.setCanvas(800, 600);
        damage.take();  // the first frame is drawn whole
        std::vector<Drawn> controls(c.moves.size());
        for (std::size_t i = 0; i < c.moves.size(); ++i) damage.controlNow(controls[i], c.moves[i], "look");
        auto taken = damage.take();
        EXPECT_FALSE(taken.whole) << c.what;
        EXPECT_EQ(taken.parts, c.parts) << c.what;
        for (std::size_t i = 0; i < c.moves.size(); ++i) damage.controlNow(controls[i], c.moves[i], "look");
        EXPECT_EQ(damage.take().parts, std::vector<Rect>{}) << c.what << ", unchanged";
    }
}

}  // namespace
