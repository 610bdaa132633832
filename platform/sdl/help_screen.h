#pragma once
// The help text shown by the game itself, over everything, when no viewer can show it:
// scrolled with the arrow keys, Page Up/Down, Home/End and the mouse wheel, closed with
// Escape or a click. While it is shown it takes the keys and clicks.
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform::sdl {

class Fonts;

class HelpScreen {
public:
    explicit HelpScreen(Fonts& fonts) : fonts_(fonts) {}
    ~HelpScreen();
    void open(const std::string& file);
    bool shown() const { return shown_; }
    // Handles an event meant for the game while the help is shown; true when it took it.
    bool handle(const SDL_Event& e);
    // Draws the help over the whole window.
    void draw(SDL_Renderer* r, int w, int h);

private:
    void scrollTo(int top);

    Fonts& fonts_;
    bool shown_ = false;
    std::vector<std::string> lines_;
    int top_ = 0;   // the first line shown
    int rows_ = 1;  // lines that fit the window, as last drawn
    SDL_Texture* page_ = nullptr;
    std::string pageKey_;  // what the page texture shows
};

}  // namespace platform::sdl
