#include "platform/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/screens.h"
#include "platform/sdl/folder.h"
#include "platform/sdl/gamepads.h"
#include "platform/sdl/sound.h"
#include "platform/sdl/display.h"

namespace platform::sdl {

namespace {

// The game's virtual-key code of a key, or -1 for keys the game never names.
int keyCode(const SDL_Keysym& k) {
    SDL_Keycode s = k.sym;
    // SDL's letter codes are lower-case ASCII and the game's are upper-case, so SDLK_c (99)
    // becomes 'A' + 2, which is 'C' (67).
    if (s >= SDLK_a && s <= SDLK_z) return 'A' + (s - SDLK_a);
    if (s >= SDLK_0 && s <= SDLK_9) return '0' + (s - SDLK_0);
    // With Num Lock on, the keypad's digits skip the second switch and give -1, so they queue no
    // key input.
    bool numLock = (k.mod & KMOD_NUM) != 0;
    switch (s) {
    case SDLK_BACKSPACE: return vk::Back;
    case SDLK_TAB: return vk::Tab;
    case SDLK_RETURN: case SDLK_KP_ENTER: return vk::Return;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return vk::Shift;
    case SDLK_LCTRL: case SDLK_RCTRL: return vk::Control;
    case SDLK_LALT: case SDLK_RALT: return vk::Menu;
    case SDLK_ESCAPE: return vk::Escape;
    case SDLK_SPACE: return vk::Space;
    case SDLK_PAGEUP: return vk::PageUp;
    case SDLK_PAGEDOWN: return vk::PageDown;
    case SDLK_END: return vk::End;
    case SDLK_HOME: return vk::Home;
    case SDLK_LEFT: return vk::Left;
    case SDLK_UP: return vk::Up;
    case SDLK_RIGHT: return vk::Right;
    case SDLK_DOWN: return vk::Down;
    case SDLK_DELETE: return vk::Delete;
    default: break;
    }
    // The keypad's arrows when it is not in number mode.
    if (!numLock) {
        switch (s) {
        case SDLK_KP_8: return vk::Up;
        case SDLK_KP_2: return vk::Down;
        case SDLK_KP_6: return vk::Right;
        case SDLK_KP_4: return vk::Left;
        case SDLK_KP_1: return vk::End;
        case SDLK_KP_7: return vk::Home;
        case SDLK_KP_9: return vk::PageUp;
        case SDLK_KP_3: return vk::PageDown;
        default: break;
        }
    }
    return -1;
}

// The clock's reading in whole microseconds, the rest cut off: 2 s and 345678 ns give 2000345. The
// LL makes the product 64-bit whatever the width of time_t.
long long clockMicros(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

constexpr std::int64_t kMs = kUnitsPerMs;

}  // namespace

// A leap second may be reported as second 60; capping it at 59 keeps the result below 86400, so
// 23:59:60 gives 86399.
std::int64_t Window::localTimeOfDay() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59);
}

Window::Window(const std::string& title, const std::vector<std::string>& pictures,
               const std::vector<std::string>& faces, const std::string& icon, WindowMode mode) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A click that brings the window into focus presses what it lands on, as any other: SDL
    // would drop a press that comes within 10 ms of the window taking the focus, so a player
    // clicking EXIT from another window saw nothing happen.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(0) != 0) throw Fatal(std::string("cannot start SDL: ") + SDL_GetError());
    folder_ = findProgramFolder(pictures.empty() ? "help.txt" : pictures.front());
    display_ = std::make_unique<Display>(title, folder_, pictures, faces, icon, mode);
    sound_ = std::make_unique<Sound>(folder_, "default.wav");
    pads_ = std::make_unique<Gamepads>([this](Input input) { inputs_.push_back(std::move(input)); });
}

// The parts are released by hand because members are otherwise destroyed after this body, which
// would be after SDL_Quit().
Window::~Window() {
    pads_.reset();
    sound_.reset();
    display_.reset();
    if (passLog_) std::fclose(passLog_);
    SDL_Quit();
}

void Window::playCue(const std::string& name) { sound_->play(name); }

void Window::setPadKeys(int player, const PlayerKeys& keys) { pads_->setKeys(player, keys); }

// The name is kept because a viewer can start and still fail seconds later; afterEvents() then
// calls showHelp(), which needs it.
void Window::startHelpViewer(const std::string& file) {
    helpFile_ = file;
    if (!viewer_.open(file)) showHelp();
}

// No viewer shows the help, so the game does.
void Window::showHelp() {
    display_->help().open(helpFile_);
    display_->invalidate();
    redraw_ = true;
}

// The steady clock does not jump when the system time is set. Multiplying before dividing keeps
// fractions of a millisecond: 1500 microseconds become one and a half times kUnitsPerMs.
std::int64_t Window::realNow() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * kUnitsPerMs / 1000;
}

void Window::waitFor(std::int64_t moment, bool orInput) { waitUntil(moment, orInput ? Until::Input : Until::Moment); }

void Window::handle(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    // The help comes first, and an event it uses goes no further, so a key meant for the help does
    // not reach the game as well.
    if (display_->help().shown() && display_->help().handle(e)) {
        display_->invalidate();
        redraw_ = true;
        return;
    }
    // Tested before the pads see the event, so that they queue no input during a replay.
    if (replaying_) return handleReplaying(raw);
    if (pads_->handle(e)) return;
    switch (e.type) {
    case SDL_QUIT: inputs_.push_back({Input::Kind::Close, 0, {}}); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int code = keyCode(e.key.keysym);
        if (code < 0) break;
        // A held key's repeats arrive as further presses, never as releases.
        inputs_.push_back({e.type == SDL_KEYDOWN ? Input::Kind::KeyDown : Input::Kind::KeyUp, code, {}});
        break;
    }
    case SDL_TEXTINPUT:
        // Typed text is one line of printable characters; an input method's control codes are dropped.
        if (std::none_of(e.text.text, e.text.text + std::strlen(e.text.text), [](char c) { return c >= 0 && c < ' '; }))
            inputs_.push_back({Input::Kind::Text, 0, e.text.text});
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            TwipPoint at = display_->twipsAt(e.button.x, e.button.y);
            // A click is passed on by name, as form and control joined by a dot; one that hits no
            // control queues nothing.
            if (Control* c = shownScreens().controlAt(at.x, at.y))
                inputs_.push_back({Input::Kind::Click, 0, c->form->name() + "." + c->name});
        }
        break;
    default: handleReplaying(raw); break;  // what a replay handles too
    }
}

// Live play gets here only with events handle() has no case for, so the quit and key cases run in
// a replay alone. Once left_ is set, waitUntil() returns without waiting.
void Window::handleReplaying(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    switch (e.type) {
    case SDL_QUIT: left_ = true; break;
    // The "or" keeps left_ set when another key follows Escape.
    case SDL_KEYDOWN: left_ = left_ || keyCode(e.key.keysym) == vk::Escape; break;
    case SDL_MOUSEMOTION: display_->pointerAt(e.motion.x, e.motion.y); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            display_->invalidate();
            redraw_ = true;
        }
        break;
    default: break;
    }
}

void Window::afterEvents() {
    if (viewer_.failed()) showHelp();
    aside_.expire(realNow());
    if (!replaying_) pads_->repeat();
    display_->refreshTextInput();
    // Both taken: the machine's scene and the window's own reasons to draw.
    const bool sceneChanged = takeSceneChange();
    // The exchange stands first so that redraw_ is cleared even when the scene changed too. The
    // other way round, the short-circuit would leave it set and cause a second, needless draw.
    if (std::exchange(redraw_, false) || sceneChanged) {
        // While draw() returns false, drawn_ stays unset, so the work tied to the first frame
        // waits for a draw that succeeds.
        if (display_->draw() && !drawn_) {
            drawn_ = true;
            if (const char* log = SDL_getenv("BLIXO_PASS_LOG")) passLog_ = std::fopen(log, "w");
            if (passLog_) std::setvbuf(passLog_, nullptr, _IOLBF, 0);  // the bench ends the game by a signal
            // The first frame's wall-clock moment and the CPU time spent till then, then per
            // pass its moment and the thread's CPU time.
            if (passLog_)
                std::fprintf(passLog_, "frame %lld %lld\n", clockMicros(CLOCK_REALTIME),
                             clockMicros(CLOCK_PROCESS_CPUTIME_ID));
            display_->afterFirstFrame();
        }
        // A new picture may put something else under a pointer that has not moved, and no motion
        // event tells of that, so the position is reported again.
        int x, y;
        SDL_GetMouseState(&x, &y);
        display_->pointerAt(x, y);
    }
}

// Writes nothing until the first frame is drawn, as passLog_ is opened there, and nothing at all
// when the log was not asked for or could not be opened.
void Window::logPass() {
    if (passLog_)
        std::fprintf(passLog_, "pass %lld %lld\n", clockMicros(CLOCK_MONOTONIC), clockMicros(CLOCK_THREAD_CPUTIME_ID));
}

void Window::waitUntil(std::int64_t moment, Until until) {
    SDL_Event e;
    // What arrived during the pass first: SDL's event wait alone misses the gamepads' events.
    while (SDL_PollEvent(&e)) handle(&e);
    // Runs before the moment is looked at, so even a pass that is already late handles its events
    // and gets drawn.
    afterEvents();
    for (;;) {
        // With Until::Moment, inputs pile up in inputs_ without ending the wait; a replay that was
        // left ends any wait.
        if (left_ || (until == Until::Input && !inputs_.empty()) || (until == Until::Leave && askedToLeave())) return;
        const std::int64_t left = moment - virtualNow();
        if (left <= 0) return;
        // The event wait counts whole milliseconds and wakes late, so it waits for the whole
        // milliseconds only and the last fraction is slept precisely: passes keep their moments.
        std::int64_t ms = left / kMs;
        // A viewer's end wakes no event wait, so waits are kept to 100 ms while one is watched and
        // its failure is noticed soon.
        if (viewer_.watching()) ms = std::min<std::int64_t>(ms, 100);
        // At least 1, because a repeat due now (0) would make ms zero and lead to the sleep below,
        // which lasts for all the time left.
        if (int repeat = pads_->msToRepeat(); repeat >= 0 && !replaying_) ms = std::min<std::int64_t>(ms, std::max(repeat, 1));
        // With 16.4 ms left, the event wait takes up to 16 ms and a later round sleeps the
        // remaining 0.4 ms. Any event ends the wait early, and the loop works out the time left
        // anew.
        if (ms > 0) {
            if (SDL_WaitEventTimeout(&e, int(ms))) {
                handle(&e);
                while (SDL_PollEvent(&e)) handle(&e);
            }
        } else {
            // Reached only with less than one millisecond left, so events are held up by no more
            // than about that long.
            std::this_thread::sleep_for(std::chrono::microseconds(left * 1000 / kMs));
        }
        afterEvents();
    }
}

// Only looks at the queue: the input that asks to leave stays in it for the game to receive.
bool Window::askedToLeave() const {
    return left_ || std::any_of(inputs_.begin(), inputs_.end(), asksToLeave);
}

// Pacer is a private base, so only the class itself can hand out this reference, which is valid as
// long as the window lives.
Pacer& Window::showReplay() {
    replaying_ = true;
    return *this;
}

void Window::reach(std::int64_t moment) {
    keepPace(moment);
    waitUntil(moment, Until::Moment);
    // Once the replay is left, waits no longer hold anything back, so the run is ended here
    // instead of racing on.
    if (left_) endProgram();
}

}  // namespace platform::sdl
