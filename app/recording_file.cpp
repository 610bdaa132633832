/*
 * Records a run into a temporary file that a rename puts in the last recording's place, and lets
 * the game go on when writing fails. RecordedRun sits between the game and its input source and
 * passes each call through a recorder, until giveUp sets failed_ and the source is read directly.
 * RecordingFile must outlive it, and finish releases the recorder and the writer before it closes
 * the file.
 */
#include "app/recording_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace fs = std::filesystem;

fs::path stateFolder(const char* stateHome, const char* home) {
    if (stateHome && fs::path(stateHome).is_absolute()) return fs::path(stateHome) / "blixo-blaxo";
    if (home && *home) return fs::path(home) / ".local/state/blixo-blaxo";
    std::error_code ec;
    return fs::temp_directory_path(ec) / "blixo-blaxo";
}

std::string automaticRecording() {
    const fs::path folder = stateFolder(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    std::error_code ec;
    fs::create_directories(folder, ec);  // (when it cannot be made, the file says why)
    return (folder / "last-network-game.rec").string();
}

// ---- The file ---------------------------------------------------------------------------------

namespace {

// A stream can fail without setting errno; 0 would read as no error, so it is told as an I/O
// error.
std::string errorText(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

RecordingFile::RecordingFile(std::string path) : path_(std::move(path)) {
    if (path_.empty()) return;
    std::error_code ec;
    const fs::file_status status = fs::status(path_, ec);
    if (fs::is_directory(status)) {
        problem_ = "it is a folder";
        return;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        written_ = path_;  // a device or a pipe: there is nothing to keep, and no folder to write in
    } else {
        // A rename asks for write permission on the folder, not on the file, so without this check
        // a write-protected recording would be replaced.
        if (fs::exists(status) && ::access(path_.c_str(), W_OK) != 0) {
            problem_ = errorText(errno);
            return;
        }
        // Beside the file a link leads to, if it is one, so that the rename keeps the link.
        const fs::path place = fs::exists(status) ? fs::canonical(path_, ec) : fs::path(path_);
        // In the same folder, since a rename cannot cross file systems. mkstemp writes the real
        // name over the X's.
        std::string name = (place.parent_path() / (place.filename().string() + ".XXXXXX")).string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            problem_ = errorText(errno);
            return;
        }
        ::close(fd);
        // mkstemp lets only the owner read the file, and the rename keeps its mode, so it is
        // widened to 0644 here.
        fs::permissions(
            name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read, ec);
        written_ = name;
    }
    out_.open(written_, std::ios::binary | std::ios::trunc);
    if (!out_) problem_ = errorText(errno);
}

RecordingFile::~RecordingFile() {
    // A device or pipe counts as in place from the start, so it is never removed.
    if (written_.empty() || inPlace()) return;
    out_.close();
    std::error_code ec;
    fs::remove(written_, ec);
}

std::string RecordingFile::problem() const {
    return problem_.empty()
               ? ""
               : "cannot write the recording " + path_ + " (" + problem_ + "): check the folder and its permissions";
}

bool RecordingFile::putInPlace() {
    if (inPlace()) return true;
    std::error_code ec;
    // The stream stays open across the rename, and later writes still reach the same file under
    // its new name.
    fs::rename(written_, fs::exists(path_) ? fs::canonical(path_, ec) : fs::path(path_), ec);
    if (ec) {
        problem_ = ec.message();
        return false;
    }
    written_ = path_;
    return true;
}

bool RecordingFile::close() {
    if (!out_.is_open()) return problem_.empty();
    // Closing writes out what is still buffered, so a full disk may show only here; errno is
    // cleared so that an older error is not told instead.
    errno = 0;
    out_.close();
    if (out_.fail() && problem_.empty()) problem_ = errorText(errno);
    return problem_.empty();
}

// ---- The run ----------------------------------------------------------------------------------

RecordedRun::RecordedRun(platform::InputSource& source, RecordingFile& file, const session::Header& header,
                         session::Digest digest, Tell tell, std::function<bool()> begun)
    : source_(source), file_(file), tell_(std::move(tell)), begun_(std::move(begun)) {
    if (file_.path().empty()) return;
    if (!file_.isOpen()) {
        giveUp(file_.reason());
        return;
    }
    // The writer comes first, as the recorder writes through it.
    writer_.emplace(file_.stream());
    recorder_.emplace(source_, *writer_, header, std::move(digest));
    if (!begun_ && !file_.putInPlace()) giveUp(file_.reason());
}

bool RecordedRun::next(platform::Outside& outside) {
    if (!recorder_ || failed_) return source_.next(outside);
    if (begun_ && begun_()) {
        begun_ = nullptr;
        if (!file_.putInPlace()) giveUp(file_.reason());
    }
    // failed_ is asked again because the rename just above may have failed. A write error found
    // afterwards does not lose this call's input, which is returned all the same.
    const bool more = failed_ ? source_.next(outside) : recorder_->next(outside);
    if (!failed_ && recorder_->writeError() != 0) giveUp(errorText(recorder_->writeError()));
    return more;
}

void RecordedRun::noteComputer(int player, const std::string& strength, std::uint64_t seed) {
    if (recorder_ && !failed_) recorder_->noteComputer(player, strength, seed);
}

bool RecordedRun::finish(bool programEnded) {
    if (!recorder_) return !failed_;
    if (!failed_) recorder_->finish(programEnded);
    // Read before the recorder is released.
    const int error = recorder_->writeError();
    recorder_.reset();
    writer_.reset();  // done with the file
    if (failed_) return false;
    if (error != 0)
        giveUp(errorText(error));
    else if (!file_.close())
        giveUp(file_.reason());
    return !failed_;
}

// Callers come here only while failed_ is unset, so the player is told once.
void RecordedRun::giveUp(const std::string& reason) {
    failed_ = true;
    if (tell_)
        tell_("cannot write the recording " + file_.path() + " (" + reason + "); the game goes on without it",
              "cannot write the recording (" + reason + "):\nthe game goes on without it");
}
