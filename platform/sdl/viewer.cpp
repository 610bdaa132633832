#include "platform/sdl/viewer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

extern char** environ;

namespace platform::sdl {

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

bool startViewer(const std::string& file) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }  // viewers started earlier that have ended
    static const std::vector<std::vector<std::string>> viewers = {
        {"xdg-open"}, {"gnome-text-editor"}, {"gedit"}, {"mousepad"}, {"xterm", "-e", "less"},
    };
    for (const auto& v : viewers) {
        if (!onPath(v[0])) continue;
        std::vector<std::string> args = v;
        args.push_back(file);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) return true;
    }
    return false;
}

}  // namespace platform::sdl
