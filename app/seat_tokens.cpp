#include "app/seat_tokens.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Where a room's seats are kept; nothing for a code that is not one (so no other path is named).
std::optional<fs::path> seatFile(const std::string& code, bool host) {
    if (rooms::readCode(code) != code) return std::nullopt;
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    fs::path folder;
    if (state && *state == '/') folder = state;
    else if (home && *home == '/') folder = fs::path(home) / ".local" / "state";
    else return std::nullopt;
    return folder / "blixo-blaxo" / "rooms" / (code + (host ? ".host" : ".guest"));
}

}  // namespace

std::optional<HeldSeat> HeldSeat::leftIn(const std::string& code) {
    for (bool host : {true, false}) {
        const std::optional<fs::path> file = seatFile(code, host);
        if (!file) return std::nullopt;
        const int fd = ::open(file->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        char text[2 * rooms::kTokenBytes + 2] = {};
        const ssize_t n = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
        std::string token(text, std::size_t(std::max<ssize_t>(n, 0)));
        if (!token.empty() && token.back() == '\n') token.pop_back();
        if (rooms::isToken(token)) return HeldSeat(file->string(), fd, token);
        ::close(fd);
    }
    return std::nullopt;
}

std::optional<HeldSeat> HeldSeat::keep(const std::string& code, bool host, const std::string& token) {
    const std::optional<fs::path> file = seatFile(code, host);
    if (!file || !rooms::isToken(token)) return std::nullopt;
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    if (ec || ::chmod(file->parent_path().c_str(), 0700) != 0) return std::nullopt;
    // Made for its owner alone before the secret goes in.
    const int fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    const std::string line = token + "\n";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, line.data(), line.size(), 0) != ssize_t(line.size())) {
        ::close(fd);
        return std::nullopt;
    }
    return HeldSeat(file->string(), fd, token);
}

HeldSeat::HeldSeat(HeldSeat&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), token_(std::move(other.token_)) {}

HeldSeat::~HeldSeat() {
    if (fd_ >= 0) ::close(fd_);
}

void HeldSeat::forget() {
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(std::exchange(fd_, -1));
}

bool HeldSeat::notTakenBack(std::optional<rooms::Refusal> refusal) {
    using enum rooms::Refusal;
    // Held too long, taken by a token not this one, no such room, or a match that outgrew the
    // server's log: no later try can take it back. Any other word, or none, may pass.
    const bool gone = refusal && (*refusal == Late || *refusal == Full || *refusal == Unknown || *refusal == Long);
    if (gone) forget();
    return !gone;
}
