#pragma once
// Where a recorder's blocks go, each whole in one write: a file, by the writer's thread
// (session/block_writer.h), or memory, as on the page, whose build has no threads.
#include <string>
#include <string_view>

namespace session {

class Blocks {
public:
    virtual void write(std::string_view block) = 0;
    // Returns once every block handed over is written and flushed.
    virtual void drain() = 0;
    // The error (an errno value) of the first write that failed; 0 while every block got through.
    virtual int error() const = 0;

protected:
    ~Blocks() = default;
};

// The recording kept in memory, as a file would hold it.
class BlocksInMemory final : public Blocks {
public:
    void write(std::string_view block) override { text_.append(block); }
    void drain() override {}
    int error() const override { return 0; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace session
