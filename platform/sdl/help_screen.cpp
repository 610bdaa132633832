/*
 * Shows a text file as lines of fixed-width type over the whole window and scrolls through it.
 * Opening a file fills lines_; keys and the wheel then move top_, and drawing turns the lines from
 * top_ on into a picture. How many lines fit is learnt only while drawing, so scrolling goes by
 * the count of the last draw, and the next draw limits top_ again. The finished page is kept as
 * one texture and made anew only when the window's size, the position or the text has changed.
 */
#include "platform/sdl/help_screen.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <fstream>

#include "platform/sdl/fonts.h"

namespace platform::sdl {

namespace {

constexpr const char* kFace = "DejaVu Sans Mono";  // the text is laid out in columns
constexpr SDL_Color kPaper{16, 32, 96, 255};
constexpr SDL_Color kInk{255, 255, 224, 255};
constexpr SDL_Color kHint{128, 255, 128, 255};
constexpr const char* kHintText = "Arrows, Page Up, Page Down, wheel: scroll     Escape or click: back";
constexpr int kColumns = 80;
constexpr int kWheelLines = 3;

}  // namespace

HelpScreen::~HelpScreen() {
    if (page_) SDL_DestroyTexture(page_);
}

void HelpScreen::open(const std::string& file) {
    lines_.clear();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
    // A file that did not open never reaches its end, and an empty one gives no lines; both leave
    // this message, so lines_ is not empty after open().
    if (!in.eof() || lines_.empty()) lines_ = {"The help text " + file + " is missing or unreadable:", "reinstall the game."};
    top_ = 0;
    shown_ = true;
    // The key names only size and position, so without this a second text opened at the same size
    // could show the first one's page.
    pageKey_.clear();
}

// With 100 lines and 36 rows top_ stays within 0 to 64; a text shorter than the window stays at 0.
void HelpScreen::scrollTo(int top) { top_ = std::clamp(top, 0, std::max(0, int(lines_.size()) - rows_)); }

bool HelpScreen::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        switch (e.key.keysym.sym) {
        case SDLK_ESCAPE: shown_ = false; break;
        case SDLK_UP: case SDLK_KP_8: scrollTo(top_ - 1); break;
        case SDLK_DOWN: case SDLK_KP_2: scrollTo(top_ + 1); break;
        // One line of the old page stays in view: with 36 rows a page moves by 35.
        case SDLK_PAGEUP: case SDLK_KP_9: scrollTo(top_ - std::max(1, rows_ - 1)); break;
        case SDLK_PAGEDOWN: case SDLK_KP_3: case SDLK_SPACE: scrollTo(top_ + std::max(1, rows_ - 1)); break;
        case SDLK_HOME: case SDLK_KP_7: scrollTo(0); break;
        case SDLK_END: case SDLK_KP_1: scrollTo(int(lines_.size())); break;
        default: break;
        }
        return true;
    case SDL_MOUSEWHEEL: scrollTo(top_ - e.wheel.y * kWheelLines); return true;
    case SDL_MOUSEBUTTONDOWN: shown_ = false; return true;
    // Pressing Space here also yields typed text, which must not end up in the game.
    case SDL_TEXTINPUT: return true;
    default: return false;  // releases still reach the game, so that no key stays held there
    }
}

void HelpScreen::draw(SDL_Renderer* r, int w, int h) {
    // Eighty columns across the window, at a size that reads well on a large display too.
    float points = std::clamp((w - 40) / (kColumns * 0.61f) * 72 / 96, 7.0f, 16.0f);
    TTF_Font* font = fonts_.get(kFace, points, false, false);
    int lineH = TTF_FontLineSkip(font);
    int margin = lineH;
    // Three margins and the hint's line are kept free: a height of 600 with lines of 15 leaves 36
    // rows.
    rows_ = std::max(1, (h - 3 * margin - lineH) / lineH);
    // The window may have grown since the last scroll, so top_ is limited before it goes into the
    // key.
    scrollTo(top_);
    std::string key = std::to_string(w) + 'x' + std::to_string(h) + '@' + std::to_string(top_);
    if (key != pageKey_ || !page_) {
        SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!page) return;
        SDL_FillRect(page, nullptr, SDL_MapRGB(page->format, kPaper.r, kPaper.g, kPaper.b));
        int textW = fonts_.width(kFace, points, false, false, std::string(kColumns, 'M'));
        int x = std::max(margin, (w - textW) / 2);
        auto put = [&](const std::string& text, SDL_Color colour, int y) {
            if (SDL_Surface* s = fonts_.render(kFace, points, false, false, text, colour)) {
                SDL_Rect at{x, y, s->w, s->h};
                SDL_BlitSurface(s, nullptr, page, &at);
                SDL_FreeSurface(s);
            }
        };
        for (int i = 0; i < rows_ && top_ + i < int(lines_.size()); ++i)
            if (!lines_[std::size_t(top_ + i)].empty()) put(lines_[std::size_t(top_ + i)], kInk, margin + i * lineH);
        put(kHintText, kHint, h - margin - lineH);
        // Where the page stands in the text, on a bar at the right.
        int total = std::max(int(lines_.size()), rows_);
        int barH = rows_ * lineH;
        int barW = std::max(3, margin / 3);
        SDL_Rect track{std::min(x + textW + margin / 2, w - barW - 2), margin, barW, barH};
        SDL_Rect thumb{track.x, margin + barH * top_ / total, track.w, std::max(4, barH * rows_ / total)};
        SDL_FillRect(page, &track, SDL_MapRGB(page->format, 48, 64, 128));
        SDL_FillRect(page, &thumb, SDL_MapRGB(page->format, kInk.r, kInk.g, kInk.b));
        if (page_) SDL_DestroyTexture(page_);
        // Should this fail, page_ is null and the next draw tries again although the key matches.
        page_ = SDL_CreateTextureFromSurface(r, page);
        SDL_FreeSurface(page);
        pageKey_ = key;
    }
    if (page_) SDL_RenderCopy(r, page_, nullptr, nullptr);
}

}  // namespace platform::sdl
