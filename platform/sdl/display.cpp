#include "platform/sdl/display.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "platform/screens.h"
#include "platform/sdl/painter.h"

namespace platform::sdl {

namespace {

// SDL's reason for what just failed, on one line.
std::string sdlReason() {
    std::string reason = SDL_GetError();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    return reason.empty() ? "SDL gives no reason" : reason;
}

std::string lower(std::string s) {
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// SDL_VIDEODRIVER may name several drivers, separated by commas, in any case.
bool names(const std::string& asked, const std::string& driver) {
    std::istringstream list(lower(asked));
    for (std::string name; std::getline(list, name, ',');)
        if (name == lower(driver)) return true;
    return false;
}

std::string videoDrivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) list.append(i ? ", " : "").append(SDL_GetVideoDriver(i));
    return list;
}

// Starts SDL's video on the display the environment names; otherwise says what is wrong and
// how to mend it.
void startVideo() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (!asked && !x11 && !wayland)
        throw Fatal("cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set): start the game from a "
                    "graphical desktop session, where DISPLAY or WAYLAND_DISPLAY is set");
    // Only X named: no Wayland attempt after X fails, which would only add libwayland's complaint.
    if (!asked && x11 && !wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    std::string reason;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        reason = sdlReason();
    } else {
        // With no display SDL may fall back to drawing off screen, where no player would see the game.
        const char* current = SDL_GetCurrentVideoDriver();
        std::string driver = current ? current : "";
        if ((driver != "offscreen" && driver != "dummy") || (asked && names(asked, driver))) return;
        reason = "only SDL's " + driver + " driver started";
    }
    if (asked)
        throw Fatal(std::string("cannot start the video driver '") + asked + "' that SDL_VIDEODRIVER names (" +
                    reason + "): unset SDL_VIDEODRIVER, or name one of: " + videoDrivers());
    throw Fatal(std::string("cannot connect to the display ") + (x11 ? x11 : wayland) + " (" + reason +
                "): is its server running, and may this user use it?");
}

}  // namespace

Display::Display(const std::string& title, const std::string& folder, const std::vector<std::string>& pictures,
                 const std::vector<std::string>& faces, const std::string& icon, WindowMode mode)
    : folder_(folder), help_(std::make_unique<HelpScreen>(fonts_)), pictureNames_(pictures), mode_(mode) {
    startVideo();
    IMG_Init(IMG_INIT_PNG);
    // A few small rectangles change per pass: drawn in software into the window's own buffer
    // they cost far less than a window-sized texture sent through OpenGL every pass.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (mode.window) {
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kCanvasWidth,
                                   kCanvasHeight, mode.scale ? SDL_WINDOW_RESIZABLE : 0);
    } else {
        // The whole display, also where no window manager makes the window full screen (the
        // request for full screen follows the first frame: SDL waits for the manager's answer).
        SDL_Rect display{0, 0, kCanvasWidth, kCanvasHeight};
        SDL_GetDisplayBounds(0, &display);
        window_ = SDL_CreateWindow(title.c_str(), display.x, display.y, display.w, display.h, SDL_WINDOW_BORDERLESS);
    }
    if (!window_) throw Fatal("cannot open the game's window: " + sdlReason());
    SDL_Surface* out = SDL_GetWindowSurface(window_);
    if (out && mode.scale) {
        canvas_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasWidth, kCanvasHeight, 32, out->format->format);
        if (canvas_) renderer_ = SDL_CreateSoftwareRenderer(canvas_);
    } else if (out) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) throw Fatal("cannot draw in the game's window: " + sdlReason());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    painter_ = std::make_unique<Painter>(renderer_, fonts_, folder_);
    notice_ = std::make_unique<Notice>(renderer_, fonts_);

    for (auto& f : faces) fonts_.fileFor(f, false, false);
    if (SDL_Surface* s = IMG_Load((folder_ + "/" + icon).c_str())) {
        SDL_SetWindowIcon(window_, s);
        SDL_FreeSurface(s);
    }
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_StopTextInput();
}

Display::~Display() {
    help_.reset();
    notice_.reset();
    painter_.reset();
    for (auto& [name, c] : cursors_) SDL_FreeCursor(c);
    if (arrow_) SDL_FreeCursor(arrow_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (canvas_) SDL_FreeSurface(canvas_);
    if (window_) SDL_DestroyWindow(window_);
    IMG_Quit();
}

void Display::afterFirstFrame() {
    for (auto& p : pictureNames_) painter_->picture(p);
    if (!mode_.window) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Display::draw() {
    SDL_Surface* out = SDL_GetWindowSurface(window_);
    if (!out) return false;
    if (out->w != outW_ || out->h != outH_) {
        outW_ = out->w;
        outH_ = out->h;
        damage_.invalidate();
        // Scaled: as large as the window allows with the canvas's shape, centred.
        bool wide = outW_ * kCanvasHeight > outH_ * kCanvasWidth;
        int w = wide ? outH_ * kCanvasWidth / kCanvasHeight : outW_;
        int h = wide ? outH_ : outW_ * kCanvasHeight / kCanvasWidth;
        onWindow_ = {(outW_ - w) / 2, (outH_ - h) / 2, w, h};
    }
    // Full screen unscaled, the canvas is the whole window, its screens top left.
    int cw = canvas_ ? canvas_->w : outW_, ch = canvas_ ? canvas_->h : outH_;
    damage_.setCanvas(cw, ch);
    Frame frame = painter_->nextFrame(damage_);
    const auto& [parts, whole] = frame.damage;
    // The help covers the window and changes only as a whole.
    if (parts.empty() || (help_->shown() && !whole)) return false;
    if (help_->shown()) {
        SDL_Rect all{0, 0, cw, ch};
        SDL_RenderSetClipRect(renderer_, &all);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderFillRect(renderer_, &all);
        help_->draw(renderer_, cw, ch);
    } else {
        painter_->paint(frame);
    }
    for (const Rect& part : parts) notice_->draw(part);
    SDL_RenderFlush(renderer_);
    std::vector<SDL_Rect> sent;
    for (const Rect& part : parts) sent.push_back(canvas_ ? sendScaled(part, out) : SDL_Rect{part.x, part.y, part.w, part.h});
    if (canvas_ && whole) {  // the bars beside or above and below the canvas
        const SDL_Rect& o = onWindow_;
        SDL_Rect bars[] = {{0, 0, o.x, outH_}, {o.x + o.w, 0, outW_ - o.x - o.w, outH_},
                           {0, 0, outW_, o.y}, {0, o.y + o.h, outW_, outH_ - o.y - o.h}};
        SDL_FillRects(out, bars, 4, SDL_MapRGB(out->format, 0, 0, 0));
        sent = {{0, 0, outW_, outH_}};
    }
    SDL_UpdateWindowSurfaceRects(window_, sent.data(), int(sent.size()));
    return true;
}

bool Display::showNotice(const std::string& text) {
    if (!notice_->show(text, damage_)) return false;
    if (help_->shown()) damage_.invalidate();  // the help is drawn whole or not at all
    return true;
}

void Display::setTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

SDL_Rect Display::sendScaled(const Rect& part, SDL_Surface* out) {
    // Window pixel (x, y) shows the canvas pixel its top-left corner lies on, so parts sent
    // one by one fit together exactly; nearest pixels keep the pictures sharp.
    const SDL_Rect& o = onWindow_;
    auto up = [](int v, int n, int d) { return (v * n + d - 1) / d; };
    int x0 = o.x + up(part.x, o.w, kCanvasWidth), x1 = o.x + up(part.x + part.w, o.w, kCanvasWidth);
    int y0 = o.y + up(part.y, o.h, kCanvasHeight), y1 = o.y + up(part.y + part.h, o.h, kCanvasHeight);
    SDL_Rect sent{x0, y0, x1 - x0, y1 - y0};
    if (out->format->format != canvas_->format->format) {  // not seen on X11; SDL converts
        SDL_Rect from{part.x, part.y, part.w, part.h};
        SDL_BlitScaled(canvas_, &from, out, &sent);
        return sent;
    }
    std::vector<int> column(std::size_t(sent.w));
    for (int x = x0; x < x1; ++x) column[std::size_t(x - x0)] = (x - o.x) * kCanvasWidth / o.w;
    for (int y = y0; y < y1; ++y) {
        auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(canvas_->pixels) +
                                                     (y - o.y) * kCanvasHeight / o.h * canvas_->pitch);
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch) + x0;
        for (int i : column) *to++ = from[i];
    }
    return sent;
}

TwipPoint Display::twipsAt(int x, int y) const {
    if (!canvas_ || onWindow_.w == 0) return {float(x) * kTwipsPerPixel, float(y) * kTwipsPerPixel};
    return {float(x - onWindow_.x) * kCanvasWidth / float(onWindow_.w) * kTwipsPerPixel,
            float(y - onWindow_.y) * kCanvasHeight / float(onWindow_.h) * kTwipsPerPixel};
}

void Display::pointerAt(int x, int y) {
    Form* f = nullptr;
    TwipPoint at = twipsAt(x, y);
    shownScreens().controlAt(at.x, at.y, &f);
    SDL_Cursor* want = arrow_;
    if (f && !f->pointer.empty()) {
        auto it = cursors_.find(f->pointer);
        if (it == cursors_.end()) {
            SDL_Cursor* cur = nullptr;
            if (SDL_Surface* s = IMG_Load((folder_ + "/" + f->pointer).c_str())) {
                cur = SDL_CreateColorCursor(s, 0, 0);
                SDL_FreeSurface(s);
            }
            it = cursors_.emplace(f->pointer, cur).first;
        }
        if (it->second) want = it->second;
    }
    if (want != shown_) {
        SDL_SetCursor(want);
        shown_ = want;
    }
}

void Display::refreshTextInput() {
    Control* c = shownScreens().focus();
    bool want = c && c->kind == Kind::TextBox;
    if (want == textInput_) return;
    textInput_ = want;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

}  // namespace platform::sdl
