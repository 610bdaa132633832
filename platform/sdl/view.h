#pragma once
// The window and what it shows: the visible screens drawn back to front at 15 twips a
// pixel from the top-left corner, pictures unscaled.
#include <map>
#include <string>
#include <vector>

#include "platform/sdl/fonts.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace platform {
struct Control;
class Form;
}  // namespace platform

namespace platform::sdl {

class View {
public:
    View(const std::string& title, const std::string& folder, const std::vector<std::string>& pictures,
         const std::vector<std::string>& faces, const std::string& icon);
    ~View();
    void draw();
    // The pointer takes the picture of the screen under it (the match screen hides it).
    void pointerAt(int x, int y);
    void refreshTextInput();

private:
    SDL_Texture* picture(const std::string& name);
    void drawPicture(const std::string& name, int x, int y);
    void drawForm(Form& f);
    void drawControl(Control& c, int ox, int oy);
    void drawLabel(Control& c, int x, int y);
    void drawTextBox(Control& c, int x, int y);
    void drawShape(Control& c, int x, int y);

    std::string folder_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    Fonts fonts_;
    std::map<std::string, SDL_Texture*> pictures_;
    std::map<std::string, SDL_Cursor*> cursors_;
    SDL_Cursor* arrow_ = nullptr;
    SDL_Cursor* shown_ = nullptr;
    bool textInput_ = false;
};

}  // namespace platform::sdl
