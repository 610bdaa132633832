#pragma once
#include <string>

namespace platform::sdl {

// The folder of the game's files: the executable's own folder when they lie beside it (a
// build folder), else the installed data folder, found from the executable's folder (a program
// in <prefix>/games has its files in <prefix>/share/games/blixo-blaxo). Ends without a separator.
std::string findProgramFolder(const std::string& probeFile);

// The path of a file in a folder, matching its name without regard to letter case; empty
// when there is none.
std::string findNoCase(const std::string& folder, const std::string& name);

}  // namespace platform::sdl
