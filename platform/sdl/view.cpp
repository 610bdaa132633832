#include "platform/sdl/view.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/screens.h"
#include "platform/sdl/sdl_backend.h"

namespace platform::sdl {

// A texture the view made for one control (a label's text, a circle), with what it shows.
struct TextureCache : RenderCache {
    SDL_Texture* texture = nullptr;
    std::string key;
    int w = 0, h = 0;
    int scroll = 0;  // text boxes: how far the text is scrolled to keep the caret in view
    SDL_Rect shown{0, 0, 0, 0};  // where the control was drawn last
    std::string look;            // and what it showed there
    ~TextureCache() override {
        if (texture) SDL_DestroyTexture(texture);
    }
    void replace(SDL_Renderer* r, SDL_Surface* s, std::string k) {
        if (texture) SDL_DestroyTexture(texture);
        texture = s ? SDL_CreateTextureFromSurface(r, s) : nullptr;
        w = s ? s->w : 0;
        h = s ? s->h : 0;
        key = std::move(k);
        if (s) SDL_FreeSurface(s);
    }
};

namespace {

constexpr float kTwipsPerPixel = 15;
constexpr int kCanvasW = 800, kCanvasH = 600;  // the screens' 12000 x 9000 twips
int px(float twips) { return int(std::floor(twips / kTwipsPerPixel)); }

SDL_Color sdlColor(Color c) { return {Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255}; }

bool fillsDisplay(const Form& f) { return f.left == 0 && f.top == 0 && f.width >= 12000; }

// Where a label's text of the given width starts within the label's box.
int alignOffset(const Control& c, int textWidth) {
    int w = px(c.Width);
    return c.align == Align::Center ? (w - textWidth) / 2 : c.align == Align::Right ? w - textWidth : 0;
}

// Narrows r to the columns of the box (its left and right edges).
void clipToColumns(SDL_Rect& r, const SDL_Rect& box) {
    int x0 = std::max(r.x, box.x), x1 = std::min(r.x + r.w, box.x + box.w);
    r.x = x0;
    r.w = std::max(0, x1 - x0);
}

void setColor(SDL_Renderer* r, Color c) { SDL_SetRenderDrawColor(r, Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255); }

TextureCache& cacheOf(Control& c) {
    if (!c.cache) c.cache = std::make_unique<TextureCache>();
    return static_cast<TextureCache&>(*c.cache);
}

void blit(SDL_Renderer* r, SDL_Texture* t, int x, int y, int w, int h) {
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(r, t, nullptr, &dst);
}

}  // namespace

View::View(const std::string& title, const std::string& folder, const std::vector<std::string>& pictures,
           const std::vector<std::string>& faces, const std::string& icon, WindowMode mode)
    : folder_(folder), help_(std::make_unique<HelpScreen>(fonts_)), pictureNames_(pictures), mode_(mode) {
    const std::string noDisplay =
        "): start the game from a graphical desktop session, where DISPLAY or WAYLAND_DISPLAY is set";
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") && !SDL_getenv("SDL_VIDEODRIVER"))
        throw Fatal("cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY is set" + noDisplay);
    // A display that is named but does not answer: say which one.
    const char* named = SDL_getenv("SDL_VIDEODRIVER") ? nullptr
                        : SDL_getenv("DISPLAY")       ? SDL_getenv("DISPLAY")
                                                      : SDL_getenv("WAYLAND_DISPLAY");
    const std::string unreachable = named ? std::string("cannot connect to the display ") + named +
                                                " (is its server running, and may this user use it?)"
                                          : "";
    // Only X named: no Wayland attempt after X fails, which would only add libwayland's complaint.
    if (named && !SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw Fatal(named ? unreachable : std::string("cannot open a display (") + SDL_GetError() + noDisplay);
    // With no display SDL falls back to drawing off screen, where no player would see the game.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER"))
        throw Fatal(named ? unreachable : "cannot open a display (only SDL's " + driver + " driver started" + noDisplay);
    IMG_Init(IMG_INIT_PNG);
    // A few small rectangles change per pass: drawn in software into the window's own buffer
    // they cost far less than a window-sized texture sent through OpenGL every pass.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (mode.window) {
        window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kCanvasW,
                                   kCanvasH, mode.scale ? SDL_WINDOW_RESIZABLE : 0);
    } else {
        // The whole display, also where no window manager makes the window full screen (the
        // request for full screen follows the first frame: SDL waits for the manager's answer).
        SDL_Rect display{0, 0, kCanvasW, kCanvasH};
        SDL_GetDisplayBounds(0, &display);
        window_ = SDL_CreateWindow(title.c_str(), display.x, display.y, display.w, display.h, SDL_WINDOW_BORDERLESS);
    }
    if (!window_) throw Fatal(std::string("cannot open the game's window: ") + SDL_GetError());
    SDL_Surface* out = SDL_GetWindowSurface(window_);
    if (out && mode.scale) {
        canvas_ = SDL_CreateRGBSurfaceWithFormat(0, kCanvasW, kCanvasH, 32, out->format->format);
        if (canvas_) renderer_ = SDL_CreateSoftwareRenderer(canvas_);
    } else if (out) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) throw Fatal(std::string("cannot draw in the game's window: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

    for (auto& f : faces) fonts_.fileFor(f, false, false);
    if (SDL_Surface* s = IMG_Load((folder_ + "/" + icon).c_str())) {
        SDL_SetWindowIcon(window_, s);
        SDL_FreeSurface(s);
    }
    arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_StopTextInput();
}

View::~View() {
    help_.reset();
    for (auto& [name, t] : pictures_) SDL_DestroyTexture(t);
    for (auto& [name, c] : cursors_) SDL_FreeCursor(c);
    if (arrow_) SDL_FreeCursor(arrow_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (canvas_) SDL_FreeSurface(canvas_);
    if (window_) SDL_DestroyWindow(window_);
    IMG_Quit();
}

void View::afterFirstFrame() {
    for (auto& p : pictureNames_) picture(p);
    if (!mode_.window) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

SDL_Texture* View::picture(const std::string& name) {
    if (auto it = pictures_.find(name); it != pictures_.end()) return it->second;
    std::string path = folder_ + "/" + name;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s)
        throw Fatal("the picture " + path + " is missing or unreadable (" + IMG_GetError() +
                    "): reinstall the game, or rebuild it so that its pictures are copied beside it");
    SDL_Texture* t = SDL_CreateTextureFromSurface(renderer_, s);
    SDL_FreeSurface(s);
    if (!t) throw Fatal("cannot use the picture " + path + ": " + SDL_GetError());
    pictures_[name] = t;
    return t;
}

void View::drawPicture(const std::string& name, int x, int y) {
    SDL_Texture* t = picture(name);
    int w, h;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    blit(renderer_, t, x, y, w, h);  // unscaled
}

bool View::draw() {
    SDL_Surface* out = SDL_GetWindowSurface(window_);
    if (!out) return false;
    if (out->w != outW_ || out->h != outH_) {
        outW_ = out->w;
        outH_ = out->h;
        wholeFrame_ = true;
        // Scaled: as large as the window allows with the canvas's shape, centred.
        bool wide = outW_ * kCanvasH > outH_ * kCanvasW;
        int w = wide ? outH_ * kCanvasW / kCanvasH : outW_, h = wide ? outH_ : outW_ * kCanvasH / kCanvasW;
        onWindow_ = {(outW_ - w) / 2, (outH_ - h) / 2, w, h};
    }
    int cw = canvas_ ? canvas_->w : outW_, ch = canvas_ ? canvas_->h : outH_;
    // From the front-most screen that fills the display forwards: what lies behind is hidden.
    const auto& order = Screens::get().order();
    std::size_t back = order.size();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i]->visible() && fillsDisplay(*order[i])) {
            back = i + 1;
            break;
        }
    std::vector<Form*> shown;  // back to front
    for (std::size_t i = back; i-- > 0;)
        if (order[i]->visible()) shown.push_back(order[i]);
    // A screen that fills the display, come or gone, draws it all; a small one (the goal
    // pause) only its own place.
    std::vector<Form*> cameOrGone;
    for (Form* f : shown)
        if (std::find(lastShown_.begin(), lastShown_.end(), f) == lastShown_.end()) cameOrGone.push_back(f);
    for (Form* f : lastShown_)
        if (std::find(shown.begin(), shown.end(), f) == shown.end()) cameOrGone.push_back(f);
    for (Form* f : cameOrGone)
        if (fillsDisplay(*f)) wholeFrame_ = true;
    lastShown_ = shown;

    // Only the places of the controls that moved or changed are drawn again, over what the
    // window keeps; a change of screens draws it all. Places apart are drawn apart (the two
    // mallets at both ends of the rink are two small places, not the rink between them).
    std::vector<SDL_Rect> damage;
    auto add = [&damage](SDL_Rect r) {
        for (std::size_t i = 0; i < damage.size();)
            if (SDL_HasIntersection(&damage[i], &r)) {
                SDL_UnionRect(&damage[i], &r, &r);
                damage.erase(damage.begin() + std::ptrdiff_t(i));
                i = 0;
            } else {
                ++i;
            }
        damage.push_back(r);
    };
    SDL_Rect canvas{0, 0, cw, ch};
    for (Form* f : cameOrGone) {
        SDL_Rect area{px(f->left), px(f->top), px(f->width), px(f->height)}, part;
        if (SDL_IntersectRect(&area, &canvas, &part)) add(part);
    }
    for (Form* f : shown) {
        int ox = px(f->left), oy = px(f->top);
        for (auto& c : f->controls()) {
            std::string look;
            SDL_Rect now = placeOf(*c, ox, oy, look);
            TextureCache& cache = cacheOf(*c);
            if (SDL_RectEquals(&now, &cache.shown) && look == cache.look) continue;
            SDL_Rect both, part;
            SDL_UnionRect(&cache.shown, &now, &both);
            if (SDL_IntersectRect(&both, &canvas, &part)) add(part);
            cache.shown = now;
            cache.look = std::move(look);
        }
    }
    bool whole = wholeFrame_;
    if (whole) damage = {canvas};
    wholeFrame_ = false;
    // The help covers the window and changes only as a whole.
    if (damage.empty() || (help_->shown() && !whole)) return false;

    std::vector<SDL_Rect> sent;
    for (const SDL_Rect& part : damage) {
        damage_ = part;
        SDL_RenderSetClipRect(renderer_, &damage_);
        if (help_->shown() || back == order.size()) {  // on black, as no screen fills the display
            setColor(renderer_, rgb(0, 0, 0));
            SDL_RenderFillRect(renderer_, &damage_);
        }
        if (help_->shown())
            help_->draw(renderer_, cw, ch);
        else
            for (Form* f : shown) drawForm(*f);
    }
    SDL_RenderFlush(renderer_);
    for (const SDL_Rect& part : damage) sent.push_back(canvas_ ? sendScaled(part, out) : part);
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

SDL_Rect View::sendScaled(const SDL_Rect& part, SDL_Surface* out) {
    // Window pixel (x, y) shows the canvas pixel its top-left corner lies on, so parts sent
    // one by one fit together exactly; nearest pixels keep the pictures sharp.
    const SDL_Rect& o = onWindow_;
    auto up = [](int v, int n, int d) { return (v * n + d - 1) / d; };
    int x0 = o.x + up(part.x, o.w, kCanvasW), x1 = o.x + up(part.x + part.w, o.w, kCanvasW);
    int y0 = o.y + up(part.y, o.h, kCanvasH), y1 = o.y + up(part.y + part.h, o.h, kCanvasH);
    SDL_Rect sent{x0, y0, x1 - x0, y1 - y0};
    if (out->format->format != canvas_->format->format) {  // not seen on X11; SDL converts
        SDL_BlitScaled(canvas_, &part, out, &sent);
        return sent;
    }
    std::vector<int> column(std::size_t(sent.w));
    for (int x = x0; x < x1; ++x) column[std::size_t(x - x0)] = (x - o.x) * kCanvasW / o.w;
    for (int y = y0; y < y1; ++y) {
        auto* from = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(canvas_->pixels) +
                                                     (y - o.y) * kCanvasH / o.h * canvas_->pitch);
        auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch) + x0;
        for (int i : column) *to++ = from[i];
    }
    return sent;
}

TwipPoint View::twipsAt(int x, int y) const {
    if (!canvas_ || onWindow_.w == 0) return {float(x) * kTwipsPerPixel, float(y) * kTwipsPerPixel};
    return {float(x - onWindow_.x) * kCanvasW / float(onWindow_.w) * kTwipsPerPixel,
            float(y - onWindow_.y) * kCanvasH / float(onWindow_.h) * kTwipsPerPixel};
}

SDL_Rect View::placeOf(Control& c, int ox, int oy, std::string& look) {
    if (!c.Visible || c.kind == Kind::Timer || (c.container && !c.container->Visible)) return {0, 0, 0, 0};
    int x = ox + px(c.Left), y = oy + px(c.Top);
    SDL_Rect box{x, y, px(c.Width), px(c.Height)};
    switch (c.kind) {
    case Kind::Label: {
        TextureCache& cache = labelText(c);
        int dx = alignOffset(c, cache.w);
        look = cache.key;
        if (!c.transparent) look.append("#").append(std::to_string(c.backColor));  // (GCC 12 -O3 misreads +)
        // The text is cut at the box's left and right edges (a long name stays in its place).
        SDL_Rect text{x + dx, y, cache.w, cache.h};
        clipToColumns(text, box);
        SDL_UnionRect(&text, c.transparent ? &text : &box, &text);
        return text;
    }
    case Kind::TextBox:
        look = c.Text.get() + '\x1f' + std::to_string(c.caret.get()) + (Screens::get().focus() == &c ? "|" : "") +
               std::to_string(c.ForeColor.get());
        return box;
    case Kind::Line: {
        int x1 = ox + px(c.originX() + c.X1), y1 = oy + px(c.originY() + c.Y1);
        int x2 = ox + px(c.originX() + c.X2), y2 = oy + px(c.originY() + c.Y2);
        look = std::to_string(c.borderColor);
        return {std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1};
    }
    case Kind::Shape:
        look = std::to_string(int(c.shape)) + ':' + std::to_string(c.filled) + ':' + std::to_string(c.fillColor) + ':' +
               std::to_string(c.borderColor) + ':' + std::to_string(c.borderWidth);
        return box;
    default:
        look = c.picture;
        return box;
    }
}

void View::drawForm(Form& f) {
    int ox = px(f.left), oy = px(f.top);
    SDL_Rect area{ox, oy, px(f.width), px(f.height)};
    bool fullScreen = fillsDisplay(f);
    setColor(renderer_, f.backColor);
    if (fullScreen) {
        SDL_RenderFillRect(renderer_, &damage_);  // a screen fills the display; its canvas sits top left
    } else {
        clipTo(area);
        SDL_RenderFillRect(renderer_, &area);
    }
    if (!f.picture.empty()) drawPicture(f.picture, ox, oy);
    auto windowed = [](const Control& c) { return c.kind == Kind::PictureBox || c.kind == Kind::TextBox; };
    // Drawn controls first, then the boxes that take the keyboard, which lie above them.
    auto damaged = [this](Control& c) {
        const SDL_Rect& shown = cacheOf(c).shown;
        return SDL_HasIntersection(&shown, &damage_) == SDL_TRUE;
    };
    for (auto& c : f.controls())
        if (c->Visible && !c->container && !windowed(*c) && damaged(*c)) drawControl(*c, ox, oy);
    for (auto& c : f.controls())
        if (c->Visible && windowed(*c) && damaged(*c)) drawControl(*c, ox, oy);
    SDL_RenderSetClipRect(renderer_, &damage_);
}

SDL_Rect View::clipTo(const SDL_Rect& r) {
    SDL_Rect old, clip{0, 0, 0, 0};
    SDL_RenderGetClipRect(renderer_, &old);
    SDL_IntersectRect(&old, &r, &clip);
    SDL_RenderSetClipRect(renderer_, &clip);
    return old;
}

void View::drawControl(Control& c, int ox, int oy) {
    int x = ox + px(c.Left), y = oy + px(c.Top);
    int w = px(c.Width), h = px(c.Height);
    switch (c.kind) {
    case Kind::Label: drawLabel(c, x, y); break;
    case Kind::TextBox: drawTextBox(c, x, y); break;
    case Kind::Shape: drawShape(c, x, y); break;
    case Kind::Timer: break;
    case Kind::Line: {
        int x1 = ox + px(c.originX() + c.X1), y1 = oy + px(c.originY() + c.Y1);
        int x2 = ox + px(c.originX() + c.X2), y2 = oy + px(c.originY() + c.Y2);
        setColor(renderer_, c.borderColor);
        SDL_RenderDrawLine(renderer_, x1, y1, x2, y2);
        break;
    }
    case Kind::Image:
    case Kind::PictureBox: {
        SDL_Rect box{x, y, w, h};
        SDL_Rect old = clipTo(box);
        if (c.kind == Kind::PictureBox && !c.transparent) {
            setColor(renderer_, c.backColor);
            SDL_RenderFillRect(renderer_, &box);
        }
        if (!c.picture.empty()) drawPicture(c.picture, x, y);
        // Segments that belong to the box travel with it and are clipped to it.
        if (c.kind == Kind::PictureBox)
            for (auto& child : c.form->controls())
                if (child->container == &c && child->Visible) drawControl(*child, ox, oy);
        SDL_RenderSetClipRect(renderer_, &old);
        break;
    }
    }
}

TextureCache& View::labelText(Control& c) {
    TextureCache& cache = cacheOf(c);
    const std::string& text = c.Caption;
    std::string key = text + '\x1f' + std::to_string(c.ForeColor.get());
    if (cache.key != key) {
        // One line, as wide as the stand-in face makes it: a stand-in may be wider than the
        // face the label was laid out for, and breaking "AGE :" in two helps nobody.
        cache.replace(renderer_, renderText(c, text), key);
    }
    return cache;
}

SDL_Surface* View::renderText(Control& c, const std::string& text) {
    return fonts_.render(c.font.face, c.font.points, c.font.bold, c.font.italic, text, sdlColor(c.ForeColor));
}

void View::drawLabel(Control& c, int x, int y) {
    if (!c.transparent) {
        SDL_Rect box{x, y, px(c.Width), px(c.Height)};
        setColor(renderer_, c.backColor);
        SDL_RenderFillRect(renderer_, &box);
    }
    TextureCache& cache = labelText(c);
    if (!cache.texture) return;
    SDL_Rect text{x + alignOffset(c, cache.w), y, cache.w, cache.h};
    clipToColumns(text, {x, y, px(c.Width), px(c.Height)});
    SDL_Rect old = clipTo(text);
    blit(renderer_, cache.texture, x + alignOffset(c, cache.w), y, cache.w, cache.h);
    SDL_RenderSetClipRect(renderer_, &old);
}

void View::drawTextBox(Control& c, int x, int y) {
    SDL_Rect box{x, y, px(c.Width), px(c.Height)};
    setColor(renderer_, c.backColor);
    SDL_RenderFillRect(renderer_, &box);
    // A sunken edge: dark above and left, light below and right.
    setColor(renderer_, rgb(96, 96, 96));
    SDL_RenderDrawLine(renderer_, x, y, x + box.w - 1, y);
    SDL_RenderDrawLine(renderer_, x, y, x, y + box.h - 1);
    setColor(renderer_, rgb(224, 224, 224));
    SDL_RenderDrawLine(renderer_, x, y + box.h - 1, x + box.w - 1, y + box.h - 1);
    SDL_RenderDrawLine(renderer_, x + box.w - 1, y, x + box.w - 1, y + box.h - 1);

    TTF_Font* font = fonts_.get(c.font.face, c.font.points, c.font.bold, c.font.italic);
    TextureCache& cache = cacheOf(c);
    const std::string& text = c.Text;
    std::string key = text + '\x1f' + std::to_string(c.ForeColor.get());
    if (cache.key != key) cache.replace(renderer_, renderText(c, text), key);
    const int margin = 4;
    SDL_Rect inner{x + margin, y + 1, box.w - 2 * margin, box.h - 2};
    int caretX = 0;
    std::string before = text.substr(0, std::min<std::size_t>(c.caret, text.size()));
    if (!before.empty()) caretX = fonts_.width(c.font.face, c.font.points, c.font.bold, c.font.italic, before);
    // Scroll so that the caret stays inside the box.
    if (caretX - cache.scroll > inner.w - 2) cache.scroll = caretX - inner.w + 2;
    if (caretX < cache.scroll) cache.scroll = caretX;
    SDL_Rect old = clipTo(inner);
    if (cache.texture) blit(renderer_, cache.texture, inner.x - cache.scroll, y + 2, cache.w, cache.h);
    if (Screens::get().focus() == &c) {
        setColor(renderer_, c.ForeColor);
        int cx = inner.x + caretX - cache.scroll;
        SDL_Rect caret{cx, y + 4, 2, std::max(4, TTF_FontHeight(font) - 4)};
        SDL_RenderFillRect(renderer_, &caret);
    }
    SDL_RenderSetClipRect(renderer_, &old);
}

void View::drawShape(Control& c, int x, int y) {
    int w = px(c.Width), h = px(c.Height);
    if (c.shape == ShapeKind::Rectangle) {
        if (c.filled) {
            SDL_Rect box{x, y, w, h};
            setColor(renderer_, c.fillColor);
            SDL_RenderFillRect(renderer_, &box);
        }
        setColor(renderer_, c.borderColor);
        for (int i = 0; i < c.borderWidth; ++i) {
            SDL_Rect edge{x + i, y + i, w - 2 * i, h - 2 * i};
            SDL_RenderDrawRect(renderer_, &edge);
        }
        return;
    }
    // A circle: the largest that fits the box, centred, smoothed at its rim.
    int d = std::min(w, h);
    TextureCache& cache = cacheOf(c);
    std::string key = std::to_string(d) + ':' + std::to_string(c.fillColor) + ':' + std::to_string(c.borderColor);
    if (cache.key != key) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, d, d, 32, SDL_PIXELFORMAT_RGBA32);
        auto* pixels = static_cast<Uint32*>(s->pixels);
        float r = d / 2.0f;
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i) {
                float dist = std::hypot(i + 0.5f - r, j + 0.5f - r);
                float cover = std::clamp(r - dist + 0.5f, 0.0f, 1.0f);
                Color col = dist > r - 1.5f ? c.borderColor : c.fillColor;
                if (!c.filled && dist <= r - 1.5f) cover = 0;
                pixels[j * (s->pitch / 4) + i] =
                    SDL_MapRGBA(s->format, Uint8(col >> 16), Uint8(col >> 8), Uint8(col), Uint8(cover * 255));
            }
        cache.replace(renderer_, s, key);
    }
    if (cache.texture) blit(renderer_, cache.texture, x + (w - d) / 2, y + (h - d) / 2, d, d);
}

void View::pointerAt(int x, int y) {
    Form* f = nullptr;
    TwipPoint at = twipsAt(x, y);
    Screens::get().controlAt(at.x, at.y, &f);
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

void View::refreshTextInput() {
    Control* c = Screens::get().focus();
    bool want = c && c->kind == Kind::TextBox;
    if (want == textInput_) return;
    textInput_ = want;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

}  // namespace platform::sdl
