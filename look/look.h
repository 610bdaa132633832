/*
 * Keeps in one place the names and colours the screens draw with, so that a file name or font face
 * is spelled once. The constants are fixed at compile time and hold no state; screens pass them
 * straight to the controls they build. Two functions gather the strings into lists, and the web
 * program hands the picture list to its page before it creates the game. The lists are written out
 * by hand, so they and the constants have to change together.
 */
#pragma once
// The game's pictures (files in the program folder), font faces and shared colours.
#include <string>
#include <vector>

#include "platform/value.h"

namespace look {

inline constexpr const char* kBackground = "background.png";
inline constexpr const char* kRink = "rink.png";
inline constexpr const char* kPuck = "puck.png";
inline constexpr const char* kMalletLeft = "mallet-left.png";
inline constexpr const char* kMalletRight = "mallet-right.png";
inline constexpr const char* kEmblem = "emblem.png";
inline constexpr const char* kIcon = "icon.png";
inline constexpr const char* kPointer = "pointer.png";
inline constexpr const char* kIntro = "intro.png";
inline constexpr const char* kMenuExit = "menu-exit.png";
inline constexpr const char* kMenuHelp = "menu-help.png";
inline constexpr const char* kMenuNext = "menu-next.png";
inline constexpr const char* kResultsMenu = "results-menu.png";
inline constexpr const char* kResultsExit = "results-exit.png";
inline constexpr const char* kResultsPlay = "results-play.png";

inline constexpr const char* kWestwood = "Westwood LET";
inline constexpr const char* kLucida = "Lucida Handwriting";
inline constexpr const char* kPump = "Pump Demi Bold LET";
inline constexpr const char* kParkAvenue = "ParkAvenue BT";
inline constexpr const char* kOneStroke = "One Stroke Script LET";
inline constexpr const char* kShortHand = "Short Hand";
inline constexpr const char* kNewsGothic = "News Gothic MT";
inline constexpr const char* kMsSansSerif = "MS Sans Serif";

// Builds a new vector on each call, with one entry for each of the fifteen picture constants; a
// picture left out here would be missing from what the web page is given.
inline std::vector<std::string> pictures() {
    return {kBackground, kRink, kPuck, kMalletLeft, kMalletRight, kEmblem, kIcon, kPointer,
            kIntro, kMenuExit, kMenuHelp, kMenuNext, kResultsMenu, kResultsExit, kResultsPlay};
}

inline std::vector<std::string> faces() {
    return {kWestwood, kLucida, kPump, kParkAvenue, kOneStroke, kShortHand, kNewsGothic, kMsSansSerif};
}

// Shown around the pictures where a display is larger than a screen's canvas.
inline constexpr platform::Color kBackColor = platform::rgb(16, 32, 96);
inline constexpr platform::Color kWhite = platform::rgb(255, 255, 255);
inline constexpr platform::Color kLightYellow = platform::rgb(255, 255, 128);
inline constexpr platform::Color kLightGreen = platform::rgb(128, 255, 128);

}  // namespace look
