/*
 * Passes blocks from the caller to the stream through one string guarded by a mutex. write() only
 * appends; run() swaps the string out and writes it with the mutex released, so callers are not
 * held up by the stream.
 */
#include "session/block_writer.h"

#include <cerrno>
#include <ostream>

namespace session {

BlockWriter::BlockWriter(std::ostream& out) : out_(out), thread_([this] { run(); }) {}

BlockWriter::~BlockWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void BlockWriter::write(std::string_view block) {
    std::lock_guard lock(mutex_);
    queued_.append(block);
}

void BlockWriter::drain() {
    std::unique_lock lock(mutex_);
    draining_ = true;
    wake_.notify_one();
    written_.wait(lock, [this] { return !draining_; });
}

void BlockWriter::run() {
    std::string taking;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait_for(lock, kLook, [this] { return stop_ || draining_; });
        // Noted before the queue is taken: a drain that begins during the unlocked write waits for
        // another round, which takes its blocks too.
        const bool draining = draining_;
        if (!queued_.empty()) {
            taking.swap(queued_);
            lock.unlock();
            errno = 0;
            out_.write(taking.data(), std::streamsize(taking.size()));
            out_.flush();
            if (!out_ && error_ == 0) error_ = errno != 0 ? errno : EIO;
            taking.clear();
            lock.lock();
        }
        // What was handed over before the drain began is written now; the drain may end.
        if (draining) {
            draining_ = false;
            written_.notify_all();
        }
        // Stopping waits for an empty queue, so the destructor's join comes after the last block.
        if (stop_ && queued_.empty()) return;
    }
}

}  // namespace session
