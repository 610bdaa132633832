#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::sdl {

// The help text in an external viewer: the first one found on the PATH is started with an
// argument vector and no shell, without waiting. One that ends with an error within a few
// seconds (xdg-open with no desktop to open the file in) gives way to the next one. Every
// viewer is reaped as soon as it ends, watched or not, so that none lingers as a zombie.
class Viewer {
public:
    explicit Viewer(std::chrono::milliseconds watch = std::chrono::seconds(5)) : watch_(watch) {}
    // False when no viewer could be started.
    bool open(const std::string& file);
    // Looks, without waiting, whether the viewer started last has failed; true once every
    // viewer has, so that the game shows the text itself. Reaps the viewers that ended.
    bool failed();
    // A viewer started moments ago is still being watched.
    bool watching() const { return pid_ > 0; }

private:
    bool startFrom(std::size_t first);
    void reapReleased();

    std::chrono::milliseconds watch_;  // how long a viewer's error still means it could not show the text
    std::vector<pid_t> released_;      // viewers no longer watched that may still be running
    std::string file_;
    std::size_t next_ = 0;  // the viewer to try when the one running fails
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace platform::sdl
