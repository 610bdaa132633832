// The rule every painter fits a label's text to its box by, with a font whose characters are
// as wide as its size in points (Latin, Greek, Cyrillic), or twice that (CJK, emoji, anything
// outside the first planes' alphabets); marks that join a character take no room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/placement.h"
#include "platform/text_fit.h"

namespace {

using platform::FittedText;
using platform::TextSize;

// The code points of well-formed UTF-8; an empty list for a cut code point.
std::vector<char32_t> codePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (more < 0 || i + std::size_t(more) >= s.size()) return {};
        char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((next & 0xC0) != 0x80) return {};
            ch = (ch << 6) | (next & 0x3F);
        }
        out.push_back(ch);
        i += std::size_t(more) + 1;
    }
    return out;
}

bool joining(char32_t ch) { return (ch >= 0x0300 && ch <= 0x036F) || ch == 0x200D || ch == 0xFE0F; }

// Every text measured, so that a test can see none was cut through a code point.
struct FakeFont {
    std::vector<std::string> measured;
    TextSize operator()(const std::string& text, float points) {
        measured.push_back(text);
        float units = 0;
        for (char32_t ch : codePoints(text)) units += joining(ch) ? 0 : ch < 0x2000 || ch == 0x2026 ? 1 : 2;
        return {int(units * points + 0.999f), int(points)};
    }
    platform::MeasureText measure() {
        return [this](const std::string& t, float p) { return (*this)(t, p); };
    }
};

const std::string kEllipsis = "\xE2\x80\xA6";

bool endsWithEllipsis(const std::string& s) {
    return s.size() >= kEllipsis.size() && s.compare(s.size() - kEllipsis.size(), kEllipsis.size(), kEllipsis) == 0;
}

TEST(TextFit, ATextThatFitsIsShownAsItIsAtItsOwnSize) {
    FakeFont font;
    const FittedText fit = platform::fitText("Anna", 12, 48, font.measure());
    EXPECT_EQ(fit.text, "Anna");
    EXPECT_EQ(fit.points, 12);
    EXPECT_EQ(fit.size.w, 48);
    EXPECT_EQ(fit.size.h, 12);
    EXPECT_EQ(platform::fitText("", 12, 0, font.measure()).text, "");
}

TEST(TextFit, ATextTooWideIsMadeSmallerAsLittleAsItNeedsAndStaysWhole) {
    struct Case {
        std::string text;
        float points;
        int width;
    };
    for (const Case& c : std::vector<Case>{{"Alexander", 20, 150},        // 180 px at 20 pt
                                           {"Ωμέγα Ж 日本語😀", 20, 300},  // 320 px
                                           {"Bo", 20, 39}}) {             // one pixel short
        SCOPED_TRACE(c.text);
        FakeFont font;
        const FittedText fit = platform::fitText(c.text, c.points, c.width, font.measure());
        EXPECT_EQ(fit.text, c.text);
        EXPECT_LT(fit.points, c.points);
        EXPECT_GE(fit.points, platform::leastPoints(c.points));
        EXPECT_LE(fit.size.w, c.width);
        EXPECT_EQ(fit.size.w, font(fit.text, fit.points).w);
        // A quarter point larger would not fit: it was made no smaller than it had to be.
        EXPECT_GT(font(c.text, fit.points + 0.25f).w, c.width);
    }
}

TEST(TextFit, ATextTooWideAtTheLeastSizeIsCutAtItsEndWithAnEllipsis) {
    // Forty characters in three scripts, as a player may type a name.
    const std::string name = "Ωμέγα Ж 日本語😀 Παπαδόπουλος Жуковский 東京都市";
    ASSERT_EQ(codePoints(name).size(), 40u);
    FakeFont font;
    const int width = 200;
    const FittedText fit = platform::fitText(name, 20, width, font.measure());
    EXPECT_EQ(fit.points, platform::leastPoints(20));
    ASSERT_TRUE(endsWithEllipsis(fit.text)) << fit.text;
    const std::string kept = fit.text.substr(0, fit.text.size() - kEllipsis.size());
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << "the start is kept as it is: " << fit.text;
    EXPECT_LE(fit.size.w, width);
    // It keeps as much as fits: one character more and it would not.
    std::string longer = kept;
    do longer += name[longer.size()];
    while (codePoints(longer).empty());
    EXPECT_GT(font(longer + kEllipsis, fit.points).w, width);
}

TEST(TextFit, NoTextMeasuredOrShownIsCutThroughACharacter) {
    // Greek with combining accents, an emoji family joined by zero-width joiners, CJK.
    const std::string name = "A\u0301\u0301e\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 日本語 Ελλα\u0301δα";
    for (int width = 1; width <= 200; width += 3) {
        SCOPED_TRACE(width);
        FakeFont font;
        const FittedText fit = platform::fitText(name, 12, width, font.measure());
        for (const std::string& t : font.measured) EXPECT_FALSE(codePoints(t).empty()) << "measured a cut: " << t;
        const std::vector<char32_t> shown = codePoints(fit.text);
        ASSERT_FALSE(shown.empty());
        if (fit.text == name) continue;
        ASSERT_TRUE(endsWithEllipsis(fit.text));
        const std::size_t kept = fit.text.size() - kEllipsis.size();
        EXPECT_EQ(name.compare(0, kept, fit.text, 0, kept), 0);
        // What follows the cut begins a character of its own: no mark left behind, no joiner cut.
        const std::vector<char32_t> rest = codePoints(name.substr(kept));
        ASSERT_FALSE(rest.empty());
        EXPECT_FALSE(joining(rest.front())) << fit.text;
        EXPECT_NE(shown[shown.size() - 2], char32_t(0x200D)) << fit.text;
    }
}

TEST(TextFit, TheEllipsisFollowsTheLastLetterKeptNotTheBlankAfterIt) {
    FakeFont font;
    // At the least size "Ann B…" is 60 px, too wide: the cut falls after "Ann ", whose blank is left out.
    const FittedText fit = platform::fitText("Ann Bee Cee", 20, 55, font.measure());
    EXPECT_EQ(fit.text, "Ann" + kEllipsis);
}

TEST(TextFit, ASingleCharacterWiderThanItsBoxIsKeptWholeAtTheLeastSize) {
    for (const std::string text : {"日", "😀", "W"}) {
        SCOPED_TRACE(text);
        FakeFont font;
        const FittedText fit = platform::fitText(text, 24, 5, font.measure());
        EXPECT_EQ(fit.text, text);
        EXPECT_EQ(fit.points, platform::leastPoints(24));
    }
}

TEST(TextFit, LeastSizeIsHalfTheSizeButNeverBelowSevenPointsNorAboveTheSize) {
    EXPECT_EQ(platform::leastPoints(20), 10);
    EXPECT_EQ(platform::leastPoints(9), 7);
    EXPECT_EQ(platform::leastPoints(6), 6);
}

TEST(TextFit, AnAlignedTextWiderThanItsBoxStartsAtTheBoxsLeftSoOnlyItsEndIsCut) {
    platform::Control label;
    label.Width = 100 * platform::kTwipsPerPixel;
    for (platform::Align align : {platform::Align::Left, platform::Align::Center, platform::Align::Right}) {
        label.align = align;
        EXPECT_EQ(platform::alignOffset(label, 140), 0);
    }
    label.align = platform::Align::Center;
    EXPECT_EQ(platform::alignOffset(label, 60), 20);
    label.align = platform::Align::Right;
    EXPECT_EQ(platform::alignOffset(label, 60), 40);
}

}  // namespace

// A notice's line wider than the screen wraps at its blanks; a word wider than the screen is
// broken between whole characters; nothing is lost, and no line is wider than the width (but a
// lone character that is).
TEST(TextWrap, ALineWiderThanTheWidthWrapsAtItsBlanksAndNothingIsLost) {
    FakeFont font;
    const auto widthOf = [&font](const std::string& text) { return font(text, 10).w; };  // 10 px a letter
    struct Case {
        std::string line;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits as it is", 200, {"fits as it is"}},
        {"", 50, {""}},
        {"the untrusted certificate: set SSL_CERT_FILE", 160,
         {"the untrusted", "certificate: set", "SSL_CERT_FILE"}},
        {"two  blanks here", 90, {"two", "blanks", "here"}},
        {"ABCDEFGHIJKL ok", 50, {"ABCDE", "FGHIJ", "KL ok"}},
        // ("é" as a letter and its mark, never parted.)
        {"e\xCC\x81" "e\xCC\x81" "e\xCC\x81", 20, {"e\xCC\x81" "e\xCC\x81", "e\xCC\x81"}},
        {"W", 5, {"W"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = platform::wrapText(c.line, c.width, widthOf);
        EXPECT_EQ(lines, c.lines) << c.line;
    }
}
