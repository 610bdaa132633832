// The window's notice and its waiting aside, as a network game uses them: a notice on black
// before any screen is loaded, a notice over the start menu and hidden again, and Escape
// pressed while the game is held up, which ends the wait and still reaches the game at the
// next hand-over. Says what it shows on standard output ("notice on black", "menu", "notice
// over the menu", "notice hidden", "a long notice", "press Escape") and waits for a line on standard input, so
// that a script can look. Exits 0 when every step held.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/screens.h"
#include "platform/sdl/window.h"
#include "screens/game.h"
#include "look/look.h"

namespace {

using platform::sdl::Window;

constexpr const char* kNotice = "Waiting for the other player\non UDP port 7350";
// A line far wider than the window, as a refused certificate's is.
constexpr const char* kLongNotice =
    "the certificate of rooms.example.org is not trusted: self-signed certificate in certificate chain; the "
    "connection to wss://rooms.example.org:8443/rooms is refused (a private authority is given by SSL_CERT_FILE)\n"
    "(Escape leaves)";

// Tells the script what the window shows, and waits for its word to go on.
void showAndWait(const char* what) {
    std::puts(what);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

// Waits aside long enough for the window to draw what changed; true when the player left.
bool drawAside(Window& window) { return window.aside().waitAside(300); }

// What the window hands over, on its way to the game.
class Watch final : public platform::Outside {
public:
    explicit Watch(platform::Outside& to) : to_(to) {}
    std::vector<platform::Input> sent;

    std::int64_t now() const override { return to_.now(); }
    long long passes() const override { return to_.passes(); }
    bool inLoop() const override { return to_.inLoop(); }
    void setTimeOfDay(std::int64_t seconds) override { to_.setTimeOfDay(seconds); }
    void send(platform::Input input) override {
        sent.push_back(input);
        to_.send(std::move(input));
    }
    void runUntil(std::int64_t moment) override { to_.runUntil(moment); }
    bool runPasses(int count) override { return to_.runPasses(count); }

private:
    platform::Outside& to_;
};

// Once the menu shows, holds the game up the way a network game does, between hand-overs.
class HeldUp final : public platform::InputSource {
public:
    HeldUp(Window& window, Game& game) : window_(window), game_(game) {}
    std::string failure;

    bool next(platform::Outside& outside) override {
        if (!game_.form4.visible() || done_) return window_.next(outside);
        done_ = true;
        check();
        if (!failure.empty()) return false;
        // The Escape pressed while waiting aside reaches the game with the next hand-over.
        Watch watch(outside);
        window_.next(watch);
        auto escape = [](const platform::Input& i) {
            return i.kind == platform::Input::Kind::KeyDown && i.key == platform::vk::Escape;
        };
        if (std::none_of(watch.sent.begin(), watch.sent.end(), escape)) failure = "the Escape pressed aside was lost";
        return false;  // the run ends here
    }

private:
    // Lets the window draw what it shows, then the script look at it.
    void look(const char* what) {
        if (drawAside(window_) && failure.empty()) failure = std::string("waiting aside (") + what + "): left without Escape";
        showAndWait(what);
    }

    void check() {
        look("menu");
        window_.aside().showNotice(kNotice);
        look("notice over the menu");
        window_.aside().showNotice("");
        look("notice hidden");
        window_.aside().showNotice(kLongNotice);
        look("a long notice");
        window_.aside().showNotice("");
        window_.aside().showNotice("Press Escape");
        std::puts("press Escape");
        std::fflush(stdout);
        // The script looks at the cost of waiting for a few seconds first.
        const auto start = std::chrono::steady_clock::now();
        if (!window_.aside().waitAside(30000)) failure = "the wait aside ended without Escape";
        else if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
            failure = "the wait aside went on after Escape";
    }

    Window& window_;
    Game& game_;
    bool done_ = false;
};

}  // namespace

int main() {
    Window window("Blixo-Blaxo!", look::pictures(), look::faces(), look::kIcon);
    // No screen is loaded yet, as when the host waits for a guest.
    window.aside().showNotice(kNotice);
    const bool left = drawAside(window);
    showAndWait("notice on black");
    window.aside().showNotice("");

    Game game;
    HeldUp source(window, game);
    if (left) source.failure = "waiting aside on black: left without Escape";
    platform::Machine machine(source, window);
    if (source.failure.empty()) machine.run([&] { game.start(); });
    if (source.failure.empty()) return 0;
    std::fprintf(stderr, "%s\n", source.failure.c_str());
    return 1;
}
