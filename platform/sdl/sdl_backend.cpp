/*
 * Joins the game to SDL: events go in to the help page, the gamepads or the screens, and timers,
 * pointer and drawing follow from them. The game gives up control in two ways: giveWay() returns
 * at the next pass moment, while runIdle() keeps looping and waits for whatever comes next. Both
 * hand events to handle() and then call afterEvents(), which runs the due timers and draws if
 * sceneChanged is set. Code that alters what is seen therefore sets that flag rather than drawing
 * by itself. Times from now() are in units of which kUnitsPerMs make a millisecond.
 */
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include <chrono>
#include <ctime>
#include <thread>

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
    // SDL names letters by their small forms and the game by capitals: SDLK_c is 2 past SDLK_a and
    // gives 'C'.
    if (s >= SDLK_a && s <= SDLK_z) return 'A' + (s - SDLK_a);
    if (s >= SDLK_0 && s <= SDLK_9) return '0' + (s - SDLK_0);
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
        // In number mode these keys give no code here; their digits arrive as typed text.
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

long long clockMicros(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

}  // namespace

SdlBackend::SdlBackend(const std::string& title, const std::vector<std::string>& pictures,
                       const std::vector<std::string>& faces, const std::string& icon, WindowMode mode) {
    // Keeps a full-screen window in place when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(0) != 0) throw Fatal(std::string("cannot start SDL: ") + SDL_GetError());
    // The first picture serves as the file to look for; an empty list has no front, so the help
    // text takes its place.
    folder_ = findProgramFolder(pictures.empty() ? "help.txt" : pictures.front());
    display_ = std::make_unique<Display>(title, folder_, pictures, faces, icon, mode);
    sound_ = std::make_unique<Sound>(folder_, "default.wav");
    pads_ = std::make_unique<Gamepads>();
}

// The parts are let go by hand because members are otherwise destroyed after this body, when
// SDL_Quit has already run.
SdlBackend::~SdlBackend() {
    pads_.reset();
    sound_.reset();
    display_.reset();
    if (passLog_) std::fclose(passLog_);
    SDL_Quit();
}

// A steady clock, so setting the system's time does not disturb passes or timers. Multiplying
// before dividing keeps the fractions of a millisecond.
std::int64_t SdlBackend::now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * kUnitsPerMs / 1000;
}

int SdlBackend::clockSecond() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // A leap second may be reported as 60.
    return std::min(local.tm_sec, 59);
}

void SdlBackend::playCue(const std::string& name) { sound_->play(name); }

void SdlBackend::setPadKeys(int player, const PlayerKeys& keys) { pads_->setKeys(player, keys); }

void SdlBackend::startHelpViewer(const std::string& file) {
    // Kept because the viewer may turn out to have failed only later, when afterEvents() shows the
    // help from this name.
    helpFile_ = file;
    if (!viewer_.open(file)) showHelp();
}

// No viewer shows the help, so the game does.
void SdlBackend::showHelp() {
    display_->help().open(helpFile_);
    display_->invalidate();
    // Without the flag afterEvents() would not draw, and the page would stay unseen.
    sceneChanged = true;
}

void SdlBackend::handle(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    auto& screens = Screens::get();
    // The help page comes first, so that keys meant for it do not play the game. Its closing event
    // also passes through here, and the redraw then brings the game back.
    if (display_->help().shown() && display_->help().handle(e)) {
        display_->invalidate();
        sceneChanged = true;
        return;
    }
    if (pads_->handle(e)) return;
    switch (e.type) {
    case SDL_QUIT: endProgram();
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        int code = keyCode(e.key.keysym);
        if (code < 0) break;
        // A held key's repeats arrive as further presses, never as releases.
        if (e.type == SDL_KEYDOWN)
            screens.keyDown(code);
        else
            screens.keyUp(code);
        break;
    }
    // A letter key gives both a key press above and, apart from it, its character here.
    case SDL_TEXTINPUT: screens.typeText(e.text.text); break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT)
        {
            TwipPoint at = display_->twipsAt(e.button.x, e.button.y);
            screens.click(screens.controlAt(at.x, at.y));
        }
        break;
    case SDL_MOUSEMOTION: display_->pointerAt(e.motion.x, e.motion.y); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            display_->invalidate();
            sceneChanged = true;
        }
        break;
    default: break;
    }
}

void SdlBackend::afterEvents() {
    if (viewer_.failed()) showHelp();
    pads_->repeat();
    // Runs until no timer is due, before the drawing below, so that the frame shows what the
    // timers did.
    while (Screens::get().tickDueTimer(now())) {
    }
    display_->refreshTextInput();
    if (sceneChanged) {
        // Cleared before drawing, so that a change flagged meanwhile is kept for the next round.
        sceneChanged = false;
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
        // The scene may have changed under a resting pointer, which sends no motion event.
        int x, y;
        SDL_GetMouseState(&x, &y);
        display_->pointerAt(x, y);
    }
}

void SdlBackend::giveWay() {
    // Pass moments follow one another by the pass period; after a stall the schedule restarts.
    std::int64_t t = now();
    nextPass_ += kPassPeriod;
    // With a period of 50 and t at 1000, a last moment of 980 gives 1030, which stands; 880 gives
    // 930, more than a period behind, so the next moment becomes 1050. Smaller delays are made up
    // by a shorter wait.
    if (nextPass_ < t - kPassPeriod || nextPass_ > t + kPassPeriod) nextPass_ = t + kPassPeriod;
    runPassHook();
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(&e);
    // Called before the time is first checked, so that even a late pass handles its events and
    // timers once.
    afterEvents();
    for (;;) {
        t = now();
        if (t >= nextPass_) {
            if (passLog_)
                std::fprintf(passLog_, "pass %lld %lld\n", clockMicros(CLOCK_MONOTONIC),
                             clockMicros(CLOCK_THREAD_CPUTIME_ID));
            return;
        }
        std::int64_t until = nextPass_;
        std::int64_t due = Screens::get().nextTimerDue();
        // A negative due time means that no timer is running; an earlier timer cuts the wait
        // short, and the loop goes on to the pass moment.
        if (due >= 0 && due < until) until = due;
        // The event wait counts whole milliseconds and wakes late, so it waits for the whole
        // milliseconds only and the last fraction is slept precisely: passes keep their moments.
        std::int64_t left = until - t;  // a timer may already be due: then it ticks at once
        // With 3.4 ms left this waits up to 3 ms for events, and a later round sleeps the rest.
        if (left >= kUnitsPerMs) {
            if (SDL_WaitEventTimeout(&e, int(left / kUnitsPerMs))) {
                handle(&e);
                while (SDL_PollEvent(&e)) handle(&e);
            }
        } else if (left > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(left * 1000 / kUnitsPerMs));
        }
        afterEvents();
    }
}

// The loop has no exit of its own: the program ends from within a handler, a timer or the hook.
void SdlBackend::runIdle() {
    SDL_Event e;
    std::int64_t hookDue = now();
    for (;;) {
        // The pass hook takes its turn once a pass while the program idles as well.
        if (hasPassHook() && now() >= hookDue) {
            // Counted from the present, not from the missed moment, so a stall is not followed by
            // a burst of calls.
            hookDue = now() + kPassPeriod;
            runPassHook();
        }
        afterEvents();
        std::int64_t due = Screens::get().nextTimerDue();
        if (hasPassHook() && (due < 0 || hookDue < due)) due = hookDue;
        // Shorter while a viewer is being watched, so that afterEvents() soon notices its failure
        // and shows the help.
        int ms = viewer_.watching() ? 100 : 1000;
        if (int repeat = pads_->msToRepeat(); repeat >= 0) ms = std::min(ms, std::max(repeat, 1));
        // Rounded up, so that 2.3 ms waits 3 and does not wake before the time is due. The lower
        // limit of 1 keeps an overdue moment from giving a negative wait, and ms still caps a
        // distant one.
        if (due >= 0) ms = int(std::clamp<std::int64_t>((due - now() + kUnitsPerMs - 1) / kUnitsPerMs, 1, ms));
        if (SDL_WaitEventTimeout(&e, ms)) {
            handle(&e);
            while (SDL_PollEvent(&e)) handle(&e);
        }
    }
}

}  // namespace platform::sdl
