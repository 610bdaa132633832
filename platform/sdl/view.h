#pragma once
// The window and what it shows: the visible screens drawn back to front at 15 twips a
// pixel, in software straight into the window's own buffer, only where something changed.
// Full screen the canvas sits top left, pictures unscaled; scaled it fills the window.
#include <SDL_rect.h>

#include <map>
#include <string>
#include <vector>

#include <memory>

#include "platform/sdl/fonts.h"
#include "platform/sdl/help_screen.h"
#include "platform/sdl/sdl_backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
struct SDL_Surface;

namespace platform {
struct Control;
class Form;
}  // namespace platform

namespace platform::sdl {

struct TextureCache;

// Where the window shows a point, in twips of the canvas.
struct TwipPoint {
    float x, y;
};

class View {
public:
    View(const std::string& title, const std::string& folder, const std::vector<std::string>& pictures,
         const std::vector<std::string>& faces, const std::string& icon, WindowMode mode);
    ~View();
    // Draws what changed; true when something was sent to the window.
    bool draw();
    // Shown at once, the game checks the pictures the first screen did not need and asks the
    // window manager for full screen.
    void afterFirstFrame();
    // The window must be drawn whole at the next draw (it was uncovered or resized).
    void invalidate() { wholeFrame_ = true; }
    // The pointer takes the picture of the screen under it (the match screen hides it).
    void pointerAt(int x, int y);
    void refreshTextInput();
    TwipPoint twipsAt(int x, int y) const;
    // Drawn over everything while it is shown.
    HelpScreen& help() { return *help_; }

private:
    SDL_Texture* picture(const std::string& name);
    void drawPicture(const std::string& name, int x, int y);
    void drawForm(Form& f);
    void drawControl(Control& c, int ox, int oy);
    void drawLabel(Control& c, int x, int y);
    TextureCache& labelText(Control& c);
    // The text in the control's font and colour, characters the font lacks from one that has them.
    SDL_Surface* renderText(Control& c, const std::string& text);
    // Where a control draws on the window, and a text of what it shows there.
    SDL_Rect placeOf(Control& c, int ox, int oy, std::string& look);
    // Narrows the clip to r within the current one; returns the clip to restore.
    SDL_Rect clipTo(const SDL_Rect& r);
    void drawTextBox(Control& c, int x, int y);
    void drawShape(Control& c, int x, int y);
    // Scaled: copies a part of the canvas to its place on the window; returns that place.
    SDL_Rect sendScaled(const SDL_Rect& part, SDL_Surface* out);

    std::string folder_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    Fonts fonts_;
    std::unique_ptr<HelpScreen> help_;
    std::vector<std::string> pictureNames_;
    std::map<std::string, SDL_Texture*> pictures_;
    std::map<std::string, SDL_Cursor*> cursors_;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* shown_ = nullptr;
    bool textInput_ = false;
    WindowMode mode_;
    // Scaled: the 800 x 600 canvas the screens are drawn on, and its place on the window.
    SDL_Surface* canvas_ = nullptr;
    SDL_Rect onWindow_{0, 0, 0, 0};
    // The window buffer keeps what was drawn; the part drawn again and the screens it shows.
    int outW_ = 0, outH_ = 0;
    bool wholeFrame_ = true;
    SDL_Rect damage_{0, 0, 0, 0};
    std::vector<Form*> lastShown_;
};

}  // namespace platform::sdl
