#include "platform/sdl/notice.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/sdl/fonts.h"
#include "platform/text_fit.h"

namespace platform::sdl {

namespace {

constexpr const char* kFace = "News Gothic MT";  // a plain sans, read at a glance
constexpr bool kBold = true;
constexpr float kPoints = 20, kSmallestPoints = 10;
constexpr float kLarge = 3;  // a large line's size, in normal ones
constexpr SDL_Color kInk{255, 255, 255, 255};
constexpr SDL_Color kBand{0, 0, 0, 176};  // the game still shows through
constexpr int kMargin = 16;              // around the lines, inside the band

}  // namespace

Notice::~Notice() { clear(); }

// The lines hold bare pointers, so emptying the list alone would leak the textures.
void Notice::clear() {
    for (Line& line : lines_)
        if (line.texture) SDL_DestroyTexture(line.texture);
    lines_.clear();
}

bool Notice::show(const std::string& text, DamageTracker& damage) {
    if (text == text_) return false;
    damage.redrawRows(top_, height_);
    clear();
    text_ = text;
    height_ = 0;
    if (text.empty()) return true;
    struct Text {
        std::string line;
        float scale;
    };
    std::vector<Text> lines;
    const float room = float(kCanvasWidth - 2 * kMargin);
    const auto widthOf = [this](const std::string& line) { return fonts_.width(kFace, kPoints, kBold, false, line); };
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == kLargeLine) {
            lines.push_back({line.substr(1), kLarge});
            continue;
        }
        // A line wider than the canvas goes on as many as it takes, never cut at the edges.
        for (std::string& part : wrapText(line, int(room), widthOf)) lines.push_back({std::move(part), 1.0f});
    }
    // As large as fits across the canvas: a large line too wide makes all of them smaller.
    auto widest = [&](float points) {
        float w = 0;
        for (const Text& t : lines) w = std::max(w, float(fonts_.width(kFace, points * t.scale, kBold, false, t.line)));
        return w;
    };
    float points = kPoints;
    if (float w = widest(points); w > room) points = std::max(kSmallestPoints, std::floor(points * room / w));
    while (points > kSmallestPoints && widest(points) > room) points -= 1;
    height_ = 2 * kMargin;
    for (const Text& t : lines) {
        SDL_Surface* s = fonts_.render(kFace, points * t.scale, kBold, false, t.line, kInk);
        const int skip = TTF_FontLineSkip(fonts_.get(kFace, points * t.scale, kBold, false));
        lines_.push_back({s ? SDL_CreateTextureFromSurface(renderer_, s) : nullptr, s ? s->w : 0, s ? s->h : 0, skip});
        if (s) SDL_FreeSurface(s);
        height_ += skip;
    }
    top_ = (kCanvasHeight - height_) / 2;
    damage.redrawRows(top_, height_);
    return true;
}

void Notice::draw(const Rect& part) {
    const Rect band = intersect(part, {part.x, top_, part.w, height_});
    if (band.empty()) return;
    SDL_Rect clip{part.x, part.y, part.w, part.h}, fill{band.x, band.y, band.w, band.h};
    SDL_RenderSetClipRect(renderer_, &clip);
    SDL_SetRenderDrawColor(renderer_, kBand.r, kBand.g, kBand.b, kBand.a);
    SDL_RenderFillRect(renderer_, &fill);
    int y = top_ + kMargin;
    for (const Line& line : lines_) {
        SDL_Rect at{(kCanvasWidth - line.w) / 2, y, line.w, line.h};
        if (line.texture) SDL_RenderCopy(renderer_, line.texture, nullptr, &at);
        y += line.skip;
    }
}

}  // namespace platform::sdl
