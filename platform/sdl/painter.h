#pragma once
// Paints the screens and their controls (labels, text boxes, shapes, lines, pictures, picture
// boxes with their segments) at 15 twips a pixel into the renderer it is given, only within the
// damaged parts of the canvas: what lies outside them stays as it was drawn before.
#include <map>
#include <string>
#include <vector>

#include "platform/scene_painter.h"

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

class Painter final : public ScenePainter {
public:
    // The pictures are files of the program folder.
    Painter(SDL_Renderer* renderer, Fonts& fonts, std::string folder);
    ~Painter() override;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Loaded once; throws Fatal when the file is missing or unreadable.
    SDL_Texture* picture(const std::string& name);
    // Paints the frame's screens within its damaged parts.
    void paint(const Frame& frame);

private:
    void clipTo(const Rect& r) override;
    void unclip() override;
    void fill(const Rect& r, Color c) override;
    void paintPicture(const std::string& name, int x, int y) override;
    void paintLine(const LineEnds& ends, Color c) override;
    void paintLabel(Control& c, int x, int y) override;
    void paintTextBox(Control& c, int x, int y) override;
    void paintShape(Control& c, int x, int y) override;
    TextSize measureText(Control& c, const std::string& text, float points) override;
    Drawn& drawnOf(Control& c) override;
    // The text in the control's font at the given points and in its colour (characters the
    // font lacks from one that has them), made again only when any of them changed.
    PaintedControl& textOf(Control& c, const std::string& text, float points);

    SDL_Renderer* renderer_;
    Fonts& fonts_;
    std::string folder_;
    std::map<std::string, SDL_Texture*> pictures_;
    std::vector<SDL_Rect> clips_;  // the clips narrowed so far, the current one last
};

}  // namespace platform::sdl
