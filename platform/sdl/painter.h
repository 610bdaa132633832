#pragma once
// Paints the screens and their controls (labels, text boxes, shapes, lines, pictures, picture
// boxes with their segments) at 15 twips a pixel into the renderer it is given, only within the
// damaged parts of the canvas: what lies outside them stays as it was drawn before.
#include <map>
#include <string>

#include "platform/placement.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct SDL_Surface;

namespace platform {
struct Control;
}

namespace platform::sdl {

class Fonts;
struct PaintedControl;

class Painter {
public:
    // The pictures are files of the program folder.
    Painter(SDL_Renderer* renderer, Fonts& fonts, std::string folder);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Loaded once; throws Fatal when the file is missing or unreadable.
    SDL_Texture* picture(const std::string& name);
    // Tells the tracker where every control of the visible screens draws now and what it
    // shows, and takes the damage.
    Frame nextFrame(DamageTracker& damage);
    // Paints the frame's screens within its damaged parts.
    void paint(const Frame& frame);

private:
    void paintForm(Form& f, const Rect& part);
    void paintControl(Control& c, int ox, int oy);
    void paintLabel(Control& c, int x, int y);
    void paintTextBox(Control& c, int x, int y);
    void paintShape(Control& c, int x, int y);
    void paintPicture(const std::string& name, int x, int y);
    // The control's text in its font and colour, made again only when either changed.
    PaintedControl& textOf(Control& c, const std::string& text);
    PaintedControl& labelText(Control& c);
    // The text in the control's font and colour, characters the font lacks from one that has them.
    SDL_Surface* renderText(Control& c, const std::string& text);
    // Narrows the clip to r within the current one; returns the clip to restore.
    SDL_Rect clipTo(const SDL_Rect& r);

    SDL_Renderer* renderer_;
    Fonts& fonts_;
    std::string folder_;
    std::map<std::string, SDL_Texture*> pictures_;
};

}  // namespace platform::sdl
