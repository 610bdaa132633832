#pragma once
// The game's named font faces, each drawn with a stand-in from Debian's font packages found
// through fontconfig, and a last fallback that is always installed. Characters a face lacks
// (a name in Greek, Chinese or with an emoji) come from a font that has them. Sizes in points
// at 96 dpi.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <SDL_pixels.h>

#include "platform/text_fit.h"

typedef struct _TTF_Font TTF_Font;
struct SDL_Surface;

namespace platform::sdl {

using platform::TextSize;

class Fonts {
public:
    Fonts();
    ~Fonts();
    // The file that draws a face; throws Fatal when not even the fallback is installed.
    std::string fileFor(const std::string& face, bool bold, bool italic);
    TTF_Font* get(const std::string& face, float points, bool bold, bool italic);

    // A stretch of text that one font draws.
    struct Run {
        TTF_Font* font;
        std::string text;
    };
    // The text cut into runs, each drawn by the face or by a font that has its characters.
    std::vector<Run> runs(const std::string& face, float points, bool bold, bool italic, const std::string& utf8);
    // The text on one line in one colour, runs sharing a baseline; null for empty text.
    SDL_Surface* render(const std::string& face, float points, bool bold, bool italic, const std::string& utf8,
                        SDL_Color color);
    int width(const std::string& face, float points, bool bold, bool italic, const std::string& utf8);
    // The size render() gives the text.
    TextSize size(const std::string& face, float points, bool bold, bool italic, const std::string& utf8);

private:
    struct Choice {
        std::string file;
        float scale;  // a stand-in drawn larger than the face would stay inside its captions' boxes
    };
    Choice choose(const std::string& face, bool bold, bool italic);
    TTF_Font* open(const std::string& file, int index, float points, bool bold, bool italic);
    TTF_Font* fallback(char32_t ch, float points, bool bold, bool italic);

    std::map<std::tuple<std::string, bool, bool>, Choice> chosen_;
    std::map<std::tuple<std::string, int, float, bool, bool>, TTF_Font*> open_;  // by file and index
    std::map<char32_t, std::pair<std::string, int>> coverage_;  // a font with the character, or none
};

}  // namespace platform::sdl
