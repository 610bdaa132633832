/*
 * Turns a face name, a size and UTF-8 text into measured or drawn text. A face resolves to a font
 * file and a scale, the file is opened at the scaled size, and the text is split into runs so that
 * characters the face lacks come from another installed font. Measuring and drawing share that
 * split, so both use the same fonts for the same text. Choices, opened fonts and fallback lookups
 * are cached for the object's lifetime, and the font pointers handed out stay owned by it.
 */
#include "platform/sdl/fonts.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "platform/sdl/window.h"
#include "platform/stand_ins.h"

namespace platform::sdl {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The file of an installed family, or empty when fontconfig has no such family.
std::string match(const std::string& family, bool bold, bool italic) {
    // Fontconfig answers with its nearest font even when the family is missing, so the name found
    // is compared with the name asked for, ignoring case. Weight and slant are not compared: a
    // bold request may give a regular file, which open() makes up for.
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
    // The strings read above belong to this pattern, so the path is copied into file before the
    // pattern goes.
    if (found) FcPatternDestroy(found);
    FcPatternDestroy(pat);
    return file;
}

// A font file (and its index in a collection) that has the character, or empty.
std::pair<std::string, int> covering(char32_t ch) {
    // Fontconfig sorts the installed fonts by closeness to the request, and the first one that
    // passes the checks below wins. Sorting alone doesn't prove that a font has the character,
    // hence the look into its own character set.
    FcPattern* pat = FcPatternCreate();
    FcCharSet* want = FcCharSetCreate();
    FcCharSetAddChar(want, ch);
    FcPatternAddCharSet(pat, FC_CHARSET, want);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    std::pair<std::string, int> found{"", 0};
    for (int i = 0; set && i < set->nfont && found.first.empty(); ++i) {
        FcPattern* f = set->fonts[i];
        FcCharSet* has = nullptr;
        FcBool colour = FcFalse, scalable = FcTrue;
        FcChar8* path = nullptr;
        int index = 0;
        // A font that doesn't state one of these two properties keeps the defaults above: not
        // coloured, scalable.
        FcPatternGetBool(f, FC_COLOR, 0, &colour);  // colour bitmaps the renderer may not draw
        FcPatternGetBool(f, FC_SCALABLE, 0, &scalable);
        if (colour || !scalable || FcPatternGetCharSet(f, FC_CHARSET, 0, &has) != FcResultMatch ||
            !FcCharSetHasChar(has, ch) || FcPatternGetString(f, FC_FILE, 0, &path) != FcResultMatch)
            continue;
        FcPatternGetInteger(f, FC_INDEX, 0, &index);
        found = {reinterpret_cast<char*>(path), index};
    }
    if (set) FcFontSetDestroy(set);
    FcCharSetDestroy(want);
    FcPatternDestroy(pat);
    return found;
}

// The next character of UTF-8 text at i, moving i past it; broken bytes read as U+FFFD.
char32_t nextChar(const std::string& s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    // The lead byte tells how many bytes follow. For C3 A9, more is 1 and ch starts as 3; the
    // second byte adds its low six bits, giving 3 * 64 + 0x29 = 0xE9.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && more == 0) return 0xFFFD;
    char32_t ch = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : more == 1 ? c & 0x1F : c;
    for (; more > 0; --more) {
        // The byte that breaks the sequence is not consumed, so it is read as the start of the
        // next character. At least the lead byte has been passed, so a caller's loop still
        // advances.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        ch = (ch << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return ch;
}

}  // namespace

Fonts::Fonts() {
    if (!FcInit()) throw Fatal("fontconfig cannot start: install the fontconfig package");
    if (TTF_Init() != 0) throw Fatal(std::string("cannot start the font renderer: ") + TTF_GetError());
}

Fonts::~Fonts() {
    // Fonts must be closed before TTF_Quit. A null entry is a file that failed to open.
    for (auto& [key, f] : open_)
        if (f) TTF_CloseFont(f);
    TTF_Quit();
    FcFini();  // fontconfig's cache and configuration go with the game
}

Fonts::Choice Fonts::choose(const std::string& face, bool bold, bool italic) {
    auto key = std::make_tuple(face, bold, italic);
    if (auto it = chosen_.find(key); it != chosen_.end()) return it->second;
    Choice c{match(face, bold, italic), 1};  // the real face, where someone has it
    if (c.file.empty()) {
        const StandIn s = standInFor(face);
        c = {match(s.family, bold, italic), s.scale};
    }
    if (c.file.empty()) c = {match(kFallbackFamily, bold, italic), 1};
    if (c.file.empty())
        throw Fatal("no font to draw \"" + face + "\": install the font packages (apt-get install fonts-dejavu-core)");
    return chosen_[key] = c;
}

std::string Fonts::fileFor(const std::string& face, bool bold, bool italic) { return choose(face, bold, italic).file; }

TTF_Font* Fonts::get(const std::string& face, float points, bool bold, bool italic) {
    Choice c = choose(face, bold, italic);
    TTF_Font* f = open(c.file, 0, points * c.scale, bold, italic);
    if (!f) throw Fatal("cannot read the font file " + c.file + ": reinstall its package");
    return f;
}

TTF_Font* Fonts::open(const std::string& file, int index, float points, bool bold, bool italic) {
    // The size is part of the key, so each size of a file is a font of its own.
    auto key = std::make_tuple(file, index, points, bold, italic);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    // Quarter points (27.75 pt) at 96 dpi: four times the size at a quarter of the resolution.
    TTF_Font* f = TTF_OpenFontIndexDPI(file.c_str(), int(points * 4 + 0.5f), index, 24, 24);
    if (f) {
        // Where the font has no bold or italic cut, the renderer makes one.
        int style = TTF_STYLE_NORMAL;
        std::string styleName = lower(TTF_FontFaceStyleName(f) ? TTF_FontFaceStyleName(f) : "");
        // A style name such as "Bold Oblique" already satisfies both requests, and nothing is
        // added to it.
        if (bold && styleName.find("bold") == std::string::npos) style |= TTF_STYLE_BOLD;
        if (italic && styleName.find("italic") == std::string::npos && styleName.find("oblique") == std::string::npos)
            style |= TTF_STYLE_ITALIC;
        TTF_SetFontStyle(f, style);
    }
    // A failure is stored as null too, so the file isn't tried again at this size and style.
    open_[key] = f;
    return f;
}

TTF_Font* Fonts::fallback(char32_t ch, float points, bool bold, bool italic) {
    auto it = coverage_.find(ch);
    // The search depends on the character alone, not on face or style, and an empty result is
    // remembered as well.
    if (it == coverage_.end()) it = coverage_.emplace(ch, covering(ch)).first;
    auto& [file, index] = it->second;
    if (file.empty()) return nullptr;
    TTF_Font* f = open(file, index, points, bold, italic);
    return f && TTF_GlyphIsProvided32(f, ch) ? f : nullptr;
}

std::vector<Fonts::Run> Fonts::runs(const std::string& face, float points, bool bold, bool italic,
                                    const std::string& utf8) {
    Choice c = choose(face, bold, italic);
    // get() applies the face's scale itself, so it takes the plain size; fallback() does not, so
    // it is passed the scaled one.
    TTF_Font* primary = get(face, points, bold, italic);
    std::vector<Run> out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t start = i;
        char32_t ch = nextChar(utf8, i);
        TTF_Font* f = primary;
        if (!TTF_GlyphIsProvided32(primary, ch))
            if (TTF_Font* other = fallback(ch, points * c.scale, bold, italic)) f = other;
        if (out.empty() || out.back().font != f) out.push_back({f, ""});
        // The original bytes are copied, broken ones included, so the runs joined together give
        // back the text exactly.
        out.back().text.append(utf8, start, i - start);
    }
    return out;
}

SDL_Surface* Fonts::render(const std::string& face, float points, bool bold, bool italic, const std::string& utf8,
                           SDL_Color color) {
    // The caller owns the surface returned; it is null for empty text or when drawing fails.
    if (utf8.empty()) return nullptr;
    std::vector<Run> parts = runs(face, points, bold, italic, utf8);
    if (parts.size() == 1) return TTF_RenderUTF8_Blended(parts[0].font, utf8.c_str(), color);
    // The runs side by side on the baseline of the tallest.
    int ascent = 0, descent = 0, w = 0;
    std::vector<SDL_Surface*> drawn;
    for (Run& r : parts) {
        drawn.push_back(TTF_RenderUTF8_Blended(r.font, r.text.c_str(), color));
        ascent = std::max(ascent, TTF_FontAscent(r.font));
        descent = std::max(descent, -TTF_FontDescent(r.font));
        if (drawn.back()) w += drawn.back()->w;
    }
    SDL_Surface* line = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(ascent + descent, 1), 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
    int x = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!drawn[i]) continue;
        // With ascents 30 and 25 and descents 8 and 10, the line is 40 high and the second run
        // starts at y = 5, which puts both baselines at 30.
        SDL_Rect at{x, ascent - TTF_FontAscent(parts[i].font), drawn[i]->w, drawn[i]->h};
        // Pixels are copied with their alpha. Blending onto the transparent line would darken the
        // soft edges of the letters.
        SDL_SetSurfaceBlendMode(drawn[i], SDL_BLENDMODE_NONE);
        if (line) SDL_BlitSurface(drawn[i], nullptr, line, &at);
        x += drawn[i]->w;
        SDL_FreeSurface(drawn[i]);
    }
    return line;
}

int Fonts::width(const std::string& face, float points, bool bold, bool italic, const std::string& utf8) {
    return size(face, points, bold, italic, utf8).w;
}

TextSize Fonts::size(const std::string& face, float points, bool bold, bool italic, const std::string& utf8) {
    if (utf8.empty()) return {};
    std::vector<Run> parts = runs(face, points, bold, italic, utf8);
    TextSize total;
    int ascent = 0, descent = 0;
    for (Run& r : parts) {
        int w = 0, h = 0;
        TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h);
        total.w += w;
        total.h = h;
        ascent = std::max(ascent, TTF_FontAscent(r.font));
        descent = std::max(descent, -TTF_FontDescent(r.font));
    }
    // As render() draws it: one run at its own height, several on the baseline of the tallest.
    if (parts.size() > 1) total.h = std::max(ascent + descent, 1);
    return total;
}

}  // namespace platform::sdl
