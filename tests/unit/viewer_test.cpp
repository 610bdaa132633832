// The help viewer: started with the file as its one argument, with no shell between, and
// every viewer reaped as soon as it ends, watched or not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sdl/viewer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder on the PATH with a stand-in xdg-open that runs this shell text and exits.
class FakeViewer : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("viewer-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        fs::remove_all(dir_);
    }
    void xdgOpen(const std::string& body) {
        fs::path p = dir_ / "xdg-open";
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        ::chmod(p.c_str(), 0755);
    }
    // True once no child of this process is left, running or ended; looking reaps none.
    static bool noChildLeft() {
        siginfo_t info{};
        return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
    }

    fs::path dir_;
    std::string oldPath_;
};

TEST_F(FakeViewer, OneThatEndsAfterItsWatchIsReapedAtOnce) {
    xdgOpen("sleep 0.3; exit 4");
    platform::sdl::Viewer viewer(50ms);
    ASSERT_TRUE(viewer.open("/tmp/help.txt"));
    auto until = std::chrono::steady_clock::now() + 3s;
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < until) {
        EXPECT_FALSE(viewer.failed());  // past its watch, its error no longer counts
        std::this_thread::sleep_for(20ms);
        gone = noChildLeft();
    }
    EXPECT_TRUE(gone) << "the viewer was left a zombie";
    EXPECT_FALSE(viewer.watching());
}

TEST_F(FakeViewer, OneThatFailsAtOnceGetsThePathWholeAndIsReaped) {
    xdgOpen("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"; exit 3");
    platform::sdl::Viewer viewer(5s);
    ASSERT_TRUE(viewer.open("/tmp/a b;c.txt"));
    auto until = std::chrono::steady_clock::now() + 3s;
    while (viewer.watching() && std::chrono::steady_clock::now() < until) {
        viewer.failed();
        std::this_thread::sleep_for(20ms);
    }
    std::string args;
    std::getline(std::ifstream(dir_ / "args"), args);
    EXPECT_EQ(args, "/tmp/a b;c.txt");
    // Whatever viewer came next (none on a bare machine), the failed one is gone.
    for (int i = 0; i < 100 && !noChildLeft(); ++i) {
        viewer.failed();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(noChildLeft());
}

}  // namespace
