#pragma once
// What a network game asks of the window besides play: a notice over the game, the players'
// events handled while the game itself is held up (so that a player can leave meanwhile), and
// the pace set back by what was waited. A small piece of the window, which hands it out.
#include <chrono>
#include <cstdint>
#include <string>

namespace platform::sdl {

class Window;

class Aside {
public:
    // A notice shown over the game, centred, on a dark band, until replaced; "" hides it. It
    // may hold several lines separated by '\n', and large ones (platform::kLargeLine before a
    // line, as notice.h says). Such as "waiting for the other player".
    void showNotice(const std::string& text);
    // The same notice, gone again after `shownFor`.
    void showNotice(const std::string& text, std::chrono::milliseconds shownFor);
    // Handles the players' events for up to `ms` of real time (drawing as usual) while the
    // game itself is held up, e.g. waiting on the other machine of a network game. The inputs
    // that arrive wait for the window's next hand-over. Returns true as soon as the player has
    // asked to leave: Escape pressed or the window closed (those inputs stay queued too).
    bool waitAside(int ms);
    // A network game's pace falls back by so much: it waited on the other machine, or it runs
    // ahead of it.
    void fallBack(std::chrono::microseconds by);
    // The window's title, such as the round trip of a match played online.
    void showTitle(const std::string& title);
    // The next run starts afresh: the time of day is read again, the pace starts anew, the
    // inputs not handed over are dropped and the new game is drawn whole.
    void startAgain();

private:
    friend class Window;
    explicit Aside(Window& window) : window_(window) {}
    // A notice shown for a while goes once real time reaches its end.
    void expire(std::int64_t realNow);

    Window& window_;
    std::int64_t noticeUntil_ = -1;  // the real moment the notice goes, or -1
};

}  // namespace platform::sdl
