/*
 * Finds the game's data on disk. One function settles the folder by looking for a probe file,
 * first beside the executable and then at a fixed relative path; the other looks a file up in a
 * folder, by exact name before ignoring case.
 */
#include "platform/sdl/folder.h"

#include <SDL.h>

#include <algorithm>
#include <filesystem>

namespace platform::sdl {

namespace fs = std::filesystem;

std::string findProgramFolder(const std::string& probeFile) {
    fs::path exe;
    if (char* base = SDL_GetBasePath()) {
        exe = base;
        SDL_free(base);
    }
    fs::path here = exe.empty() ? fs::current_path() : exe;
    fs::path installed = here / BLIXO_DATA_FROM_PROGRAM;
    std::error_code ec;
    // When neither place holds the probe file, here stays the executable's folder, so a missing
    // file shows up only when something is loaded.
    if (!fs::exists(here / probeFile, ec) && fs::exists(installed / probeFile, ec)) here = installed;
    std::string s = fs::weakly_canonical(here, ec).string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string findNoCase(const std::string& folder, const std::string& name) {
    auto lower = [](std::string s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    };
    // With ec, a folder that cannot be opened gives an empty listing and so an empty result, not
    // an exception.
    std::error_code ec;
    fs::path exact = fs::path(folder) / name;
    if (fs::is_regular_file(exact, ec)) return exact.string();
    std::string want = lower(name);
    for (auto& entry : fs::directory_iterator(folder, ec))
        if (lower(entry.path().filename().string()) == want && entry.is_regular_file(ec)) return entry.path().string();
    return {};
}

}  // namespace platform::sdl
