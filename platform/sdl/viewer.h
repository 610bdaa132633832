#pragma once
#include <string>

namespace platform::sdl {

// Starts the first text viewer found on the PATH with the file as its last argument, with
// an argument vector and no shell, without waiting. False when none could be started.
bool startViewer(const std::string& file);

}  // namespace platform::sdl
