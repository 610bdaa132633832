#pragma once
// Where the game's recordings go and how they are written. A recording is written into a new
// file beside its place and put there by a rename once the run it records has really begun,
// so that the last one stays whole until then; a run whose file cannot be written plays on
// without it, and the player is told at once.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "session/block_writer.h"
#include "session/format.h"
#include "session/recorder.h"

// The game's folder for what it keeps between runs: blixo-blaxo in $XDG_STATE_HOME when that is
// an absolute path (a relative one is ignored, as the XDG rules say), else in ~/.local/state,
// else in the temporary folder.
std::filesystem::path stateFolder(const char* stateHome, const char* home);
// Where a network game is recorded when --record names no file: the last one is kept there, so
// that a match that went wrong can be looked into.
std::string automaticRecording();

class RecordingFile {
public:
    // Opens a new file beside `path` ("": no recording). A device or a pipe is written as it is.
    explicit RecordingFile(std::string path);
    ~RecordingFile();  // the new file goes again unless it was put in place
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    const std::string& path() const { return path_; }
    bool isOpen() const { return out_.is_open(); }
    // Why the file cannot be written, as a line for the player ("" while it can), and the
    // reason alone ("No space left on device").
    std::string problem() const;
    const std::string& reason() const { return problem_; }
    std::ostream& stream() { return out_; }
    // The new file takes the place of `path`, whole, by a rename; false (problem() says why)
    // when it cannot.
    bool putInPlace();
    bool inPlace() const { return !written_.empty() && written_ == path_; }
    // After the last write: false (problem() says why) when not all of it reached the file.
    bool close();

private:
    std::string path_, written_;  // written_: the new file, or path_ itself once it is in place
    std::ofstream out_;
    std::string problem_;
};

// A run of the game recorded into a file, as the game does it; without a file it passes the
// run on as it is.
class RecordedRun final : public platform::InputSource {
public:
    // What the player is told: a line for standard error, and the same as the screen's notice.
    using Tell = std::function<void(const std::string& line, const std::string& notice)>;
    // `begun` says whether the run has really begun, asked at each call until it has (none: at
    // once); only then does the recording take the place of the last one. A file that could not
    // be opened is told of at once, and the run goes on unrecorded.
    RecordedRun(platform::InputSource& source, RecordingFile& file, const session::Header& header,
                session::Digest digest, Tell tell, std::function<bool()> begun = {});

    bool next(platform::Outside& outside) override;
    void noteComputer(int player, const std::string& strength, std::uint64_t seed);
    // After the run: the recording's end written. False when the recording was asked for and
    // not all of it was written (the player was told).
    bool finish(bool programEnded);
    // The run is recorded in the file's place.
    bool kept() const { return file_.inPlace() && !failed_; }

private:
    // The file failed: the player is told, and the run goes on unrecorded.
    void giveUp(const std::string& reason);

    platform::InputSource& source_;
    RecordingFile& file_;
    Tell tell_;
    std::function<bool()> begun_;
    std::optional<session::BlockWriter> writer_;  // the file's, while the recorder writes to it
    std::optional<session::Recorder> recorder_;
    bool failed_ = false;
};
