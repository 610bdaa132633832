#pragma once
// The game's named font faces, each drawn with a stand-in from Debian's font packages found
// through fontconfig, and a last fallback that is always installed. Sizes in points at 96 dpi.
#include <map>
#include <string>
#include <tuple>

typedef struct _TTF_Font TTF_Font;

namespace platform::sdl {

class Fonts {
public:
    Fonts();
    ~Fonts();
    // The file that draws a face; throws Fatal when not even the fallback is installed.
    std::string fileFor(const std::string& face, bool bold, bool italic);
    TTF_Font* get(const std::string& face, float points, bool bold, bool italic);

private:
    std::map<std::tuple<std::string, float, bool, bool>, TTF_Font*> open_;
};

}  // namespace platform::sdl
