#pragma once
// Writes a recording's blocks to its stream on a thread of its own, so that a pass of the game
// never waits for the disk, nor makes a system call to wake the writer (either costs the game's
// thread some 50 µs on a virtual machine, and a busy disk far more). The thread looks for blocks
// every kLook and writes them in order, each whole in one write. It only writes, on a clock of
// its own: outside the deterministic line (HACKING.md).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "session/blocks.h"

namespace session {

class BlockWriter final : public Blocks {
public:
    static constexpr std::chrono::milliseconds kLook{100};

    explicit BlockWriter(std::ostream& out);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void write(std::string_view block) override;
    // Returns once every block handed over is written and the stream flushed.
    void drain() override;
    // The error (an errno value) of the first write that failed, within a look of it; 0 while
    // every block got through.
    int error() const override { return error_; }

private:
    void run();

    std::ostream& out_;
    std::mutex mutex_;
    std::condition_variable wake_, written_;  // wake_: only to stop or drain at once
    std::string queued_;   // handed over, not yet taken by the thread
    bool stop_ = false, draining_ = false;
    std::atomic<int> error_{0};
    std::thread thread_;
};

}  // namespace session
