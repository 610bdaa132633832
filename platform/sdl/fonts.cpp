#include "platform/sdl/fonts.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

#include "platform/sdl/sdl_backend.h"

namespace platform::sdl {

namespace {

struct StandIn {
    const char* face;
    const char* family;
};

// Each face keeps its character: display faces, handwritings, scripts and plain sans.
constexpr StandIn kStandIns[] = {
    {"Westwood LET", "Lobster Two"},
    {"Pump Demi Bold LET", "Leckerli One"},
    {"Lucida Handwriting", "Dancing Script"},
    {"ParkAvenue BT", "Kristi"},
    {"One Stroke Script LET", "Kaushan Script"},
    {"Short Hand", "Humor Sans"},
    {"News Gothic MT", "Liberation Sans"},
    {"MS Sans Serif", "DejaVu Sans"},
};
constexpr const char* kFallback = "DejaVu Sans";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The file of an installed family, or empty when fontconfig has no such family.
std::string match(const std::string& family, bool bold, bool italic) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pat, &result);
    std::string file;
    FcChar8* fam = nullptr;
    FcChar8* path = nullptr;
    if (found && FcPatternGetString(found, FC_FAMILY, 0, &fam) == FcResultMatch &&
        lower(reinterpret_cast<char*>(fam)) == lower(family) &&
        FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<char*>(path);
    if (found) FcPatternDestroy(found);
    FcPatternDestroy(pat);
    return file;
}

}  // namespace

Fonts::Fonts() {
    if (!FcInit()) throw Fatal("fontconfig cannot start: install the fontconfig package");
    if (TTF_Init() != 0) throw Fatal(std::string("cannot start the font renderer: ") + TTF_GetError());
}

Fonts::~Fonts() {
    for (auto& [key, f] : open_)
        if (f) TTF_CloseFont(f);
    TTF_Quit();
    FcFini();  // fontconfig's cache and configuration go with the game
}

std::string Fonts::fileFor(const std::string& face, bool bold, bool italic) {
    std::string file = match(face, bold, italic);  // the real face, where someone has it
    for (const StandIn& s : kStandIns)
        if (file.empty() && face == s.face) file = match(s.family, bold, italic);
    if (file.empty()) file = match(kFallback, bold, italic);
    if (file.empty())
        throw Fatal("no font to draw \"" + face + "\": install the font packages (apt-get install fonts-dejavu-core)");
    return file;
}

TTF_Font* Fonts::get(const std::string& face, float points, bool bold, bool italic) {
    auto key = std::make_tuple(face, points, bold, italic);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    std::string file = fileFor(face, bold, italic);
    // Quarter points (27.75 pt) at 96 dpi: four times the size at a quarter of the resolution.
    TTF_Font* f = TTF_OpenFontDPI(file.c_str(), int(points * 4 + 0.5f), 24, 24);
    if (!f) throw Fatal("cannot read the font file " + file + ": reinstall its package");
    // Where the stand-in has no bold or italic cut, the renderer makes one.
    int style = TTF_STYLE_NORMAL;
    std::string styleName = lower(TTF_FontFaceStyleName(f) ? TTF_FontFaceStyleName(f) : "");
    if (bold && styleName.find("bold") == std::string::npos) style |= TTF_STYLE_BOLD;
    if (italic && styleName.find("italic") == std::string::npos && styleName.find("oblique") == std::string::npos)
        style |= TTF_STYLE_ITALIC;
    TTF_SetFontStyle(f, style);
    open_[key] = f;
    return f;
}

}  // namespace platform::sdl
