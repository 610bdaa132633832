#pragma once
// The game's window: the display it opens on, full screen or a window, the canvas drawn in
// software straight into the window's own buffer (or scaled to fill it), the parts that
// changed sent to the screen, the mouse pointer and text input.
#include <SDL_rect.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/damage.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/help_screen.h"
#include "platform/sdl/notice.h"
#include "platform/sdl/window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Cursor;
struct SDL_Surface;

namespace platform::sdl {

class Painter;

// Where the window shows a point, in twips of the canvas.
struct TwipPoint {
    float x, y;
};

class Display {
public:
    // Opens the window; throws Fatal, saying why, when the display or the video driver fails.
    Display(const std::string& title, const std::string& folder, const std::vector<std::string>& pictures,
            const std::vector<std::string>& faces, const std::string& icon, WindowMode mode);
    ~Display();
    // Draws what changed; true when something was sent to the window.
    bool draw();
    // Shown at once, the game checks the pictures the first screen did not need and asks the
    // window manager for full screen.
    void afterFirstFrame();
    // The window must be drawn whole at the next draw (it was uncovered or resized).
    void invalidate() { damage_.invalidate(); }
    // The pointer takes the picture of the screen under it (the match screen hides it).
    void pointerAt(int x, int y);
    void refreshTextInput();
    TwipPoint twipsAt(int x, int y) const;
    // Drawn over everything while it is shown.
    HelpScreen& help() { return *help_; }
    // Shown over the screens and the help until replaced; "" hides it. False when unchanged.
    bool showNotice(const std::string& text);
    void setTitle(const std::string& title);

private:
    // Scaled: copies a part of the canvas to its place on the window; returns that place.
    SDL_Rect sendScaled(const Rect& part, SDL_Surface* out);

    std::string folder_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    Fonts fonts_;
    std::unique_ptr<HelpScreen> help_;
    std::unique_ptr<Painter> painter_;
    std::unique_ptr<Notice> notice_;
    DamageTracker damage_;
    std::vector<std::string> pictureNames_;
    std::map<std::string, SDL_Cursor*> cursors_;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* shown_ = nullptr;
    bool textInput_ = false;
    WindowMode mode_;
    // Scaled: the 800 x 600 canvas the screens are drawn on, and its place on the window.
    SDL_Surface* canvas_ = nullptr;
    SDL_Rect onWindow_{0, 0, 0, 0};
    // The window buffer keeps what was drawn; its size, to notice a resize.
    int outW_ = 0, outH_ = 0;
};

}  // namespace platform::sdl
