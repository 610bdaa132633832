#include "platform/sdl/painter.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/circle.h"
#include "platform/screens.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/window.h"

namespace platform::sdl {

// What the painter keeps of one control: a texture it made of a label's text with what it
// shows, or its circle, and where and what the control was drawn last.
struct PaintedControl : RenderCache {
    SDL_Texture* texture = nullptr;
    std::string key;
    int w = 0, h = 0;
    int scroll = 0;  // text boxes: how far the text is scrolled to keep the caret in view
    KeptCircle<SDL_Texture*> circle;
    Drawn drawn;
    ~PaintedControl() override {
        if (texture) SDL_DestroyTexture(texture);
        if (circle.made) SDL_DestroyTexture(circle.made);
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

SDL_Color sdlColor(Color c) { return {Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255}; }

SDL_Rect sdlRect(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

void setColor(SDL_Renderer* r, Color c) { SDL_SetRenderDrawColor(r, Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255); }

PaintedControl& paintedOf(Control& c) {
    if (!c.cache) c.cache = std::make_unique<PaintedControl>();
    return static_cast<PaintedControl&>(*c.cache);
}

void blit(SDL_Renderer* r, SDL_Texture* t, int x, int y, int w, int h) {
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(r, t, nullptr, &dst);
}

// Point by point, as SDL steps along a line it need not cut: its renderer on a plain surface
// (the scaled canvas) cuts a slanting line at the clip first and then steps along the cut
// line, which puts some of its points elsewhere, so that a line drawn in parts would not
// match the line drawn whole.
void drawLine(SDL_Renderer* r, int x1, int y1, int x2, int y2) {
    int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    int sx = x1 <= x2 ? 1 : -1, sy = y1 <= y2 ? 1 : -1;
    bool flat = dx >= dy;
    int along = flat ? dx : dy, across = flat ? dy : dx;
    std::vector<SDL_Point> points;
    points.reserve(std::size_t(along) + 1);
    for (int i = 0, d = 2 * across - along, x = x1, y = y1; i <= along; ++i) {
        points.push_back({x, y});
        if (d < 0) {
            d += 2 * across;
            (flat ? x : y) += flat ? sx : sy;
        } else {
            d += 2 * (across - along);
            x += sx;
            y += sy;
        }
    }
    SDL_RenderDrawPoints(r, points.data(), int(points.size()));
}

}  // namespace

Painter::Painter(SDL_Renderer* renderer, Fonts& fonts, std::string folder)
    : renderer_(renderer), fonts_(fonts), folder_(std::move(folder)) {}

Painter::~Painter() {
    for (auto& [name, t] : pictures_) SDL_DestroyTexture(t);
}

SDL_Texture* Painter::picture(const std::string& name) {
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

void Painter::paint(const Frame& frame) {
    paintScene(frame);
    SDL_RenderFlush(renderer_);
}

Drawn& Painter::drawnOf(Control& c) { return paintedOf(c).drawn; }

TextSize Painter::measureText(Control& c, const std::string& text, float points) {
    return fonts_.size(c.font.face, points, c.font.bold, c.font.italic, text);
}

void Painter::clipTo(const Rect& r) {
    SDL_Rect clip = sdlRect(r);
    if (!clips_.empty() && !SDL_IntersectRect(&clips_.back(), &clip, &clip)) clip = {0, 0, 0, 0};
    clips_.push_back(clip);
    SDL_RenderSetClipRect(renderer_, &clip);
}

void Painter::unclip() {
    clips_.pop_back();
    SDL_RenderSetClipRect(renderer_, clips_.empty() ? nullptr : &clips_.back());
}

void Painter::fill(const Rect& r, Color c) {
    const SDL_Rect rect = sdlRect(r);
    setColor(renderer_, c);
    SDL_RenderFillRect(renderer_, &rect);
}

void Painter::paintPicture(const std::string& name, int x, int y) {
    SDL_Texture* t = picture(name);
    int w, h;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    blit(renderer_, t, x, y, w, h);  // unscaled
}

void Painter::paintLine(const LineEnds& ends, Color c) {
    setColor(renderer_, c);
    drawLine(renderer_, ends.x1, ends.y1, ends.x2, ends.y2);
}

PaintedControl& Painter::textOf(Control& c, const std::string& text, float points) {
    PaintedControl& painted = paintedOf(c);
    std::string key = text + '\x1f' + std::to_string(points) + '\x1f' + std::to_string(c.ForeColor.get());
    if (painted.key != key)
        painted.replace(renderer_,
                        fonts_.render(c.font.face, points, c.font.bold, c.font.italic, text, sdlColor(c.ForeColor)),
                        key);
    return painted;
}

void Painter::paintLabel(Control& c, int x, int y) {
    const Rect box{x, y, px(c.Width), px(c.Height)};
    if (!c.transparent) fill(box, c.backColor);
    // One line, fitted to the box (a stand-in may be wider than the face the label was laid out
    // for, and breaking "AGE :" in two helps nobody).
    const FittedText& fit = labelFit(c);
    PaintedControl& painted = textOf(c, fit.text, fit.points);
    if (!painted.texture) return;
    int textX = x + alignOffset(c, fit.size.w);
    clipTo(cutToColumns({textX, y, fit.size.w, fit.size.h}, box));
    blit(renderer_, painted.texture, textX, y, painted.w, painted.h);
    unclip();
}

void Painter::paintTextBox(Control& c, int x, int y) {
    const Rect box{x, y, px(c.Width), px(c.Height)};
    fill(box, c.backColor);
    // A sunken edge: dark above and left, light below and right.
    setColor(renderer_, rgb(96, 96, 96));
    SDL_RenderDrawLine(renderer_, x, y, x + box.w - 1, y);
    SDL_RenderDrawLine(renderer_, x, y, x, y + box.h - 1);
    setColor(renderer_, rgb(224, 224, 224));
    SDL_RenderDrawLine(renderer_, x, y + box.h - 1, x + box.w - 1, y + box.h - 1);
    SDL_RenderDrawLine(renderer_, x + box.w - 1, y, x + box.w - 1, y + box.h - 1);

    TTF_Font* font = fonts_.get(c.font.face, c.font.points, c.font.bold, c.font.italic);
    const std::string& text = c.Text;
    PaintedControl& painted = textOf(c, text, c.font.points);
    const int margin = 4;
    const Rect inner{x + margin, y + 1, box.w - 2 * margin, box.h - 2};
    int caretX = 0;
    std::string before = text.substr(0, std::min<std::size_t>(c.caret, text.size()));
    if (!before.empty()) caretX = fonts_.width(c.font.face, c.font.points, c.font.bold, c.font.italic, before);
    // Scroll so that the caret stays inside the box.
    if (caretX - painted.scroll > inner.w - 2) painted.scroll = caretX - inner.w + 2;
    if (caretX < painted.scroll) painted.scroll = caretX;
    clipTo(inner);
    if (painted.texture) blit(renderer_, painted.texture, inner.x - painted.scroll, y + 2, painted.w, painted.h);
    if (shownScreens().showsCaret(c)) {
        fill({inner.x + caretX - painted.scroll, y + 4, 2, std::max(4, TTF_FontHeight(font) - 4)}, c.ForeColor);
    }
    unclip();
}

void Painter::paintShape(Control& c, int x, int y) {
    int w = px(c.Width), h = px(c.Height);
    if (c.shape == ShapeKind::Rectangle) {
        if (c.filled) fill({x, y, w, h}, c.fillColor);
        setColor(renderer_, c.borderColor);
        for (int i = 0; i < c.borderWidth; ++i) {
            SDL_Rect edge{x + i, y + i, w - 2 * i, h - 2 * i};
            SDL_RenderDrawRect(renderer_, &edge);
        }
        return;
    }
    // A circle: the largest that fits the box, centred, smoothed at its rim.
    const int d = std::min(w, h);
    KeptCircle<SDL_Texture*>& circle = paintedOf(c).circle;
    const CircleLook look{d, d, c.fillColor, c.borderColor, c.filled, 1};
    if (circle.stale(look)) {
        if (circle.made) SDL_DestroyTexture(circle.made);
        std::vector<std::uint8_t> pixels = circlePixels(look);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), d, d, 32, d * 4, SDL_PIXELFORMAT_RGBA32);
        circle.made = s ? SDL_CreateTextureFromSurface(renderer_, s) : nullptr;
        circle.look = look;
        if (s) SDL_FreeSurface(s);
    }
    if (circle.made) blit(renderer_, circle.made, x + (w - d) / 2, y + (h - d) / 2, d, d);
}

}  // namespace platform::sdl
