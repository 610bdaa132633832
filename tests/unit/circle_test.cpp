// The circle both painters draw and the one each control keeps (platform/circle.h): made anew
// whenever any part of its look changes and only then, its rim scaled with the pixels it is
// drawn at, its inside the fill's or see-through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/circle.h"

namespace {

using platform::CircleLook;
using platform::KeptCircle;

constexpr platform::Color kFill = 0x102030, kBorder = 0xF0E0D0;

// A pixel of the circle's: red, green, blue and cover.
struct Pixel {
    int r, g, b, a;
};

Pixel at(const std::vector<std::uint8_t>& pixels, const CircleLook& look, int x, int y) {
    const std::size_t i = (std::size_t(y) * std::size_t(look.w) + std::size_t(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

int colour(const Pixel& p) { return (p.r << 16) | (p.g << 8) | p.b; }

TEST(Circle, MadeAgainWhenAnyPartOfItsLookChanges) {
    const CircleLook shown{40, 40, kFill, kBorder, true, 1};
    KeptCircle<int> kept;
    EXPECT_TRUE(kept.stale(shown)) << "a circle never made";
    kept = {shown, 1};
    EXPECT_FALSE(kept.stale(shown)) << "the same look, drawn again";
    struct Change {
        std::string what;
        CircleLook look;
    };
    const std::vector<Change> changes = {
        {"wider", {41, 40, kFill, kBorder, true, 1}},
        {"taller", {40, 41, kFill, kBorder, true, 1}},
        {"another fill", {40, 40, 0x102031, kBorder, true, 1}},
        {"another border", {40, 40, kFill, 0xF0E0D1, true, 1}},
        {"no longer filled", {40, 40, kFill, kBorder, false, 1}},
        {"drawn at another scale", {40, 40, kFill, kBorder, true, 1.25f}},
    };
    for (const Change& change : changes) EXPECT_TRUE(kept.stale(change.look)) << change.what;
}

TEST(Circle, FilledOrOnlyItsRim) {
    for (const bool filled : {true, false}) {
        const CircleLook look{31, 31, kFill, kBorder, filled, 1};
        const std::vector<std::uint8_t> pixels = platform::circlePixels(look);
        ASSERT_EQ(pixels.size(), 31u * 31u * 4u);
        const Pixel centre = at(pixels, look, 15, 15);
        EXPECT_EQ(centre.a, filled ? 255 : 0) << "filled " << filled;
        if (filled) {
            EXPECT_EQ(colour(centre), int(kFill));
        }
        // Its rim, at the end of the middle row, in the border's colour and whole; the next
        // pixel in already inside it.
        const Pixel rim = at(pixels, look, 0, 15);
        EXPECT_EQ(colour(rim), int(kBorder));
        EXPECT_EQ(rim.a, 255);
        EXPECT_EQ(at(pixels, look, 1, 15).a, filled ? 255 : 0);
        // Its box's corners lie outside it; its edge is smoothed.
        EXPECT_EQ(at(pixels, look, 0, 0).a, 0);
        EXPECT_EQ(at(pixels, look, 30, 30).a, 0);
        int smoothed = 0;
        for (int x = 0; x < 31; ++x)
            if (const int a = at(pixels, look, x, 4).a; a > 0 && a < 255) ++smoothed;
        EXPECT_GE(smoothed, 2);
        // The same on every side.
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 31; ++x) {
                const Pixel p = at(pixels, look, x, y), mirrored = at(pixels, look, 30 - x, 30 - y);
                ASSERT_EQ(p.a, mirrored.a) << x << "," << y;
                ASSERT_EQ(colour(p), colour(mirrored)) << x << "," << y;
            }
    }
}

TEST(Circle, ItsRimIsAGamePixelAndAHalfAtAnyScale) {
    // Four pixels in from the edge on the middle row: the fill at the game's own pixels, still
    // the rim at three of the screen's to one of the game's.
    for (const auto& [scale, inRim] : std::vector<std::pair<float, bool>>{{1, false}, {3, true}}) {
        const CircleLook look{60, 60, kFill, kBorder, true, scale};
        EXPECT_EQ(colour(at(platform::circlePixels(look), look, 4, 30)), int(inRim ? kBorder : kFill)) << scale;
    }
}

TEST(Circle, NoPixelsForAnEmptyBox) {
    EXPECT_TRUE(platform::circlePixels({0, 12, kFill, kBorder, true, 1}).empty());
}

}  // namespace
