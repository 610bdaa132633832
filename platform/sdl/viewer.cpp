/*
 * Shows a file in the first installed viewer that starts, and tries the next when one soon exits
 * with an error. After open(), failed() has to be called repeatedly: it checks the child without
 * blocking and resumes the list at next_. Children replaced or past their watch time wait in
 * released_ until a later call collects their exit status.
 */
#include "platform/sdl/viewer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

extern char** environ;

namespace platform::sdl {

namespace {

const std::vector<std::vector<std::string>> kViewers = {
    {"xdg-open"}, {"gnome-text-editor"}, {"gedit"}, {"mousepad"}, {"xterm", "-e", "less"},
};

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

bool Viewer::open(const std::string& file) {
    if (pid_ > 0) released_.push_back(pid_);
    reapReleased();
    file_ = file;
    pid_ = -1;
    return startFrom(0);
}

void Viewer::reapReleased() {
    // waitpid gives 0 only while the child runs; its pid or -1 means nothing is left to wait for.
    std::erase_if(released_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool Viewer::startFrom(std::size_t first) {
    for (std::size_t i = first; i < kViewers.size(); ++i) {
        if (!onPath(kViewers[i][0])) continue;
        std::vector<std::string> args = kViewers[i];
        args.push_back(file_);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv points into args, so both must live until the spawn returns.
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
            next_ = i + 1;
            started_ = std::chrono::steady_clock::now();
            return true;
        }
    }
    pid_ = -1;
    return false;
}

bool Viewer::failed() {
    reapReleased();
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == 0) {
        if (std::chrono::steady_clock::now() - started_ >= watch_) {  // it shows the text
            released_.push_back(pid_);
            pid_ = -1;
        }
        return false;
    }
    pid_ = -1;
    if (ended == pid_t(-1) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return false;
    // True once no later viewer starts: if entry 0 exits with 3, the search resumes at entry 1.
    return !startFrom(next_);
}

}  // namespace platform::sdl
