#include "platform/web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/screens.h"

namespace platform::web {

namespace {

// clang-format off
EM_JS(void, loadPage, (const char* pictures), { Blixo.load(UTF8ToString(pictures).split('\n')); });
EM_ASYNC_JS(char*, waitForFirstScreen, (const char* fonts, int ms), {
    const wrong = await Blixo.firstScreen(UTF8ToString(fonts), ms);
    return wrong ? allocateUTF8(wrong) : 0;
});
EM_ASYNC_JS(void, waitForRecords, (int ms), { await Blixo.wait(ms); });
EM_ASYNC_JS(void, waitForArrivals, (int ms), { await Blixo.wait(ms, () => Blixo.anyArrival()); });
EM_JS(char*, takeBrowserRecords, (), {
    const all = Blixo.takeEvents();
    return all ? allocateUTF8(all) : 0;
});
EM_JS(void, playCueNamed, (const char* name), { Blixo.cue(UTF8ToString(name)); });
EM_JS(void, showHelpFile, (const char* file), { Blixo.showHelp(UTF8ToString(file)); });
EM_JS(void, showPointer, (const char* name), { Blixo.pointer(UTF8ToString(name)); });
EM_JS(void, typeOnTouch, (int wanted), { Blixo.typeOnTouch(wanted); });
EM_JS(void, showEnded, (const char* why), { Blixo.ended(UTF8ToString(why)); });
EM_JS(char*, addressParameterNamed, (const char* name), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    return value ? allocateUTF8(value) : 0;
});
EM_JS(char*, roomServerAddress, (), {
    return allocateUTF8((location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/rooms');
});
EM_JS(void, showRoomNamed, (const char* code, int roundTripMs, int watchers, int watching), {
    Blixo.online(UTF8ToString(code), roundTripMs, watchers, watching !== 0);
});
EM_JS(int, barFolded, (), { return document.getElementById('bar').classList.contains('compact'); });
EM_JS(void, sayWhenGoing, (const char* farewell), { Blixo.farewell = UTF8ToString(farewell); });
EM_JS(void, keepSeatOf, (const char* code, const char* token), { Blixo.keepSeat(UTF8ToString(code), UTF8ToString(token)); });
EM_JS(char*, keptSeatOf, (const char* code), {
    const token = Blixo.keptSeat(UTF8ToString(code));
    return token ? allocateUTF8(token) : 0;
});
EM_JS(void, forgetSeatOf, (const char* code), { Blixo.forgetSeat(UTF8ToString(code)); });
EM_JS(void, showNoticeFor, (const char* text, int ms), { Blixo.notice(UTF8ToString(text), ms); });
EM_ASYNC_JS(void, waitForDrawing, (), {
    await new Promise(resolve => { requestAnimationFrame(() => setTimeout(resolve, 0)); setTimeout(resolve, 100); });
});
EM_JS(void, askReplayAtAddress, (const char* address), { Blixo.askReplay({address: UTF8ToString(address)}); });
EM_ASYNC_JS(int, readReplay, (double most, const char* tooLarge), {
    Blixo.replayRead = await Blixo.readReplay(most, UTF8ToString(tooLarge));
    return Blixo.replayRead.bytes ? Blixo.replayRead.bytes.length : -1;
});
EM_JS(char*, replayWord, (int problem), {
    return allocateUTF8(problem ? Blixo.replayRead.problem : Blixo.replayRead.name);
});
EM_JS(void, takeReplayBytes, (char* into), {
    HEAPU8.set(Blixo.replayRead.bytes, into);
    Blixo.replayRead = null;
});
EM_JS(void, showReplaying, (const char* name), { Blixo.replaying(UTF8ToString(name)); });
EM_JS(void, offerRecordingBytes, (const char* bytes, int size, const char* name), {
    Blixo.offerRecording(HEAPU8.slice(bytes, bytes + size), UTF8ToString(name));
});
EM_JS(int, secondsAfterMidnight, (), {
    const d = new Date();
    return d.getHours() * 3600 + d.getMinutes() * 60 + Math.min(d.getSeconds(), 59);
});
// clang-format on

// A string the browser made, freed once read.
std::string taken(char* made) {
    // Copied before the memory is freed; null gives an empty string, and freeing null does
    // nothing.
    std::string s = made ? made : "";
    std::free(made);
    return s;
}

constexpr std::int64_t kMs = kUnitsPerMs;
// How long the first screen waits for its fonts on a slow line.
constexpr int kFontsAwaitedMs = 4000;

// The game's virtual-key code of a browser key (its `key` and its `code`), or -1 for keys the
// game never names. Letters by their label where it is one, else by their place; the keypad's
// arrows without Num Lock say "ArrowUp" and the like, as the arrows do.
int keyCode(const std::string& key, const std::string& code) {
    // The size counts UTF-8 bytes, so an accented or Cyrillic letter is longer than 1 and goes on
    // to the lookup by place. Both "a" and "A" give 65, so Shift does not change a letter's code.
    if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0])))
        return std::toupper(static_cast<unsigned char>(key[0]));
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return key[0];
    static const std::map<std::string, int> named = {
        {"Backspace", vk::Back}, {"Tab", vk::Tab},          {"Enter", vk::Return},       {"Shift", vk::Shift},
        {"Control", vk::Control}, {"Alt", vk::Menu},        {"Escape", vk::Escape},      {" ", vk::Space},
        {"PageUp", vk::PageUp},  {"PageDown", vk::PageDown}, {"End", vk::End},           {"Home", vk::Home},
        {"ArrowLeft", vk::Left}, {"ArrowUp", vk::Up},        {"ArrowRight", vk::Right},  {"ArrowDown", vk::Down},
        {"Delete", vk::Delete},
    };
    if (auto it = named.find(key); it != named.end()) return it->second;
    // A letter or digit key of a layout of another script.
    if (code.size() == 4 && code.rfind("Key", 0) == 0) return code[3];
    // Shift+1 may say "!", but its place "Digit1" still gives '1', so the key's press and release
    // agree whatever Shift does between them.
    if (code.size() == 6 && code.rfind("Digit", 0) == 0) return code[5];
    return -1;
}

}  // namespace

Page::Page(const std::vector<std::string>& pictures)
    : pads_([this](Input input) { inputs_.push_back(std::move(input)); }) {
    std::string list;
    for (const std::string& p : pictures) list += (list.empty() ? "" : "\n") + p;
    loadPage(list.c_str());
}

void Page::playCue(const std::string& name) { playCueNamed(name.c_str()); }

void Page::startHelpViewer(const std::string& file) { showHelpFile(file.c_str()); }

void Page::showEnd(const std::string& why) { showEnded(why.c_str()); }

std::string Page::addressParameter(const std::string& name) { return taken(addressParameterNamed(name.c_str())); }

std::int64_t Page::realNow() const { return std::int64_t(emscripten_get_now() * double(kUnitsPerMs)); }

std::int64_t Page::timeOfDay() { return localTimeOfDay(); }

std::int64_t Page::localTimeOfDay() { return secondsAfterMidnight(); }

std::string Page::roomServer() { return taken(roomServerAddress()); }

void Page::showRoom(const std::string& code, int roundTripMs, int watchers, bool watching) {
    showRoomNamed(code.c_str(), roundTripMs, watchers, watching);
}

std::string Page::whereTheRoomIs() { return barFolded() ? "under \"more\" above" : "above"; }

void Page::farewellWhenGoing(const std::string& farewell) { sayWhenGoing(farewell.c_str()); }

void Page::keepSeat(const std::string& code, const std::string& token) { keepSeatOf(code.c_str(), token.c_str()); }

std::string Page::keptSeat(const std::string& code) { return taken(keptSeatOf(code.c_str())); }

void Page::forgetSeat(const std::string& code) { forgetSeatOf(code.c_str()); }

void Page::showNotice(const std::string& text, std::chrono::milliseconds shownFor) {
    showNoticeFor(text.c_str(), int(shownFor.count()));
}

void Page::letBrowserDraw() { waitForDrawing(); }

bool Page::waitAside(int ms) {
    const double end = emscripten_get_now() + std::max(ms, 0);
    const auto askedToLeave = [this] { return std::any_of(inputs_.begin(), inputs_.end(), asksToLeave); };
    takeRecords();
    afterRecords();
    while (!askedToLeave()) {
        const double left = end - emscripten_get_now();
        if (left <= 0) break;
        waitForArrivals(int(std::ceil(left)));
        takeRecords();
        afterRecords();
    }
    return askedToLeave();
}

void Page::startAgain() {
    started_ = false;
    inputs_.clear();  // what came between two runs (an Escape that left a wait) is no one's
    damage_.invalidate();
    redraw_ = true;
}

void Page::askReplayAt(const std::string& address) { askReplayAtAddress(address.c_str()); }

Page::Recording Page::readAskedReplay(std::uintmax_t most, const std::string& tooLarge) {
    const int size = readReplay(double(most), tooLarge.c_str());
    Recording r{taken(replayWord(0)), {}, taken(replayWord(1))};
    if (size >= 0) {
        r.bytes.resize(std::size_t(size));
        takeReplayBytes(r.bytes.data());
    }
    return r;
}

Pacer& Page::showReplay(const std::string& name) {
    showReplaying(name.c_str());
    replaying_ = true;
    left_ = false;
    return *this;
}

void Page::endReplay() {
    showReplaying("");
    replaying_ = left_ = false;
}

void Page::offerRecording(const std::string& recording, const std::string& name) {
    offerRecordingBytes(recording.data(), int(recording.size()), name.c_str());
}

void Page::reach(std::int64_t moment) {
    keepPace(moment);
    waitFor(moment, false);
    if (left_) endProgram();
}

void Page::take(const std::string& record) {
    if (record.empty()) return;
    const char kind = record[0];
    const std::string rest = record.substr(1);
    if (replaying_ && std::string_view("DUTCPGSA").find(kind) != std::string_view::npos) {
        // A replay plays the recording's players: the page's own only leave it, by Escape.
        if (kind == 'D' && keyCode(rest.substr(0, rest.find('\t')), "") == vk::Escape) left_ = true;
        return;
    }
    std::istringstream words(rest);
    switch (kind) {
    case 'D':
    case 'U': {
        const auto tab = rest.find('\t');
        const int code = keyCode(rest.substr(0, tab), tab == std::string::npos ? "" : rest.substr(tab + 1));
        // A held key's repeats arrive as further presses, never as releases.
        if (code >= 0) inputs_.push_back({kind == 'D' ? Input::Kind::KeyDown : Input::Kind::KeyUp, code, {}});
        break;
    }
    case 'T':
        if (!rest.empty()) inputs_.push_back({Input::Kind::Text, 0, rest});
        break;
    case 'C':
    case 'M': {
        int x = 0, y = 0;
        words >> x >> y;
        Form* form = nullptr;
        Control* c = shownScreens().controlAt(float(x) * kTwipsPerPixel, float(y) * kTwipsPerPixel, &form);
        if (kind == 'C' && c) inputs_.push_back({Input::Kind::Click, 0, c->form->name() + "." + c->name});
        const std::string pointer = form ? form->pointer : "";
        if (kind == 'M' && pointer != pointer_) showPointer((pointer_ = pointer).c_str());
        break;
    }
    case 'P': {
        // A pad's D-pad (right, left, down, up), left stick, A and Start.
        int player = 0, right = 0, left = 0, down = 0, up = 0, a = 0, start = 0;
        double x = 0, y = 0;
        words >> player >> right >> left >> down >> up >> x >> y >> a >> start;
        if (player < 0 || player > 1) break;
        int dx = right - left, dy = down - up;
        if (dx == 0 && dy == 0) {
            const auto step = PadPresses::stickStep(x, y);
            dx = step[0];
            dy = step[1];
        }
        pads_.steer(player, dx, dy, std::uint64_t(emscripten_get_now()));
        auto& held = padButtons_[std::size_t(player)];
        if (a != held[0]) pads_.go(player, a != 0);
        if (start != held[1]) pads_.start(player, start != 0);
        held = {a, start};
        break;
    }
    case 'S': {
        // A thumb pad of the touch screen, leaning (x, y) as a stick does.
        int player = 0;
        double x = 0, y = 0;
        words >> player >> x >> y;
        if (player < 0 || player > 1) break;
        const auto step = PadPresses::stickStep(x, y);
        pads_.steer(player, step[0], step[1], std::uint64_t(emscripten_get_now()));
        break;
    }
    case 'A': {
        // A tap on the game, at a pixel of the canvas (outside it in the margins beside it): the
        // player on that side taps.
        int x = 0, y = 0;
        words >> x >> y;
        const int player = x < kCanvasWidth / 2 ? 0 : 1;
        typeOnTouch(pads_.tap(player, float(x) * kTwipsPerPixel, float(y) * kTwipsPerPixel));
        break;
    }
    case 'G': {
        int player = 0;
        words >> player;
        if (player == 0 || player == 1) {
            pads_.letGo(player);
            padButtons_[std::size_t(player)] = {};
        }
        break;
    }
    // Asking for a room or a replay leaves a replay in progress.
    case 'O':
        roomAsk_ = RoomAsk{true, {}};
        left_ = replaying_;
        break;
    case 'J':
        roomAsk_ = RoomAsk{false, rest};
        left_ = replaying_;
        break;
    case 'V':
        replayAsk_ = wokenByAsk_ = true;
        left_ = replaying_;
        break;
    case 'F':  // a font arrived: texts measure anew
        painter_.fontsArrived();
        [[fallthrough]];
    case 'R':  // the help screen went
        damage_.invalidate();
        redraw_ = true;
        break;
    default: break;
    }
}

void Page::takeRecords() {
    // One call empties the browser's list; an empty answer yields no lines, so take() is not
    // called.
    std::istringstream records(taken(takeBrowserRecords()));
    for (std::string record; std::getline(records, record);) take(record);
}

void Page::afterRecords() {
    pads_.repeat(std::uint64_t(emscripten_get_now()));
    // Both taken: the machine's scene and the page's own reasons to draw.
    const bool sceneChanged = takeSceneChange();
    if (!std::exchange(redraw_, false) && !sceneChanged) return;
    // The first screen is drawn once the pictures and its fonts are there (the fonts: unless a
    // while has passed), so that no text of it is seen in another face first. The loading bar
    // goes with the first drawing, with a screen or without (a page that meets the other player
    // first shows only its notice).
    if (!fontsAwaited_) {
        const std::string fonts = Painter::shownFonts();
        fontsAwaited_ = !fonts.empty();
        if (std::string wrong = taken(waitForFirstScreen(fonts.c_str(), kFontsAwaitedMs)); !wrong.empty())
            throw Fatal(wrong);
    }
    const Frame frame = painter_.nextFrame(damage_);
    // No screen shown: the game waits on the room server between its runs. The canvas keeps what
    // it showed (scaled, when the window changed meanwhile) rather than going black, and the
    // next screen is drawn whole.
    if (frame.scene.screens.empty()) return damage_.invalidate();
    painter_.paint(frame);
}

void Page::waitFor(std::int64_t moment, bool orInput) {
    takeRecords();
    afterRecords();
    for (;;) {
        // The bar asking to play online or for a replay ends the wait as an input does: the run
        // ends at once (a replay is asked for only where the page's own game takes it: the wait
        // ends once). So does leaving a replay.
        if ((orInput && !inputs_.empty()) || roomAsk_ || std::exchange(wokenByAsk_, false) || left_) return;
        const std::int64_t left = moment - virtualNow();
        if (left <= 0) return;
        std::int64_t ms = (left + kMs - 1) / kMs;
        if (int repeat = pads_.msToRepeat(std::uint64_t(emscripten_get_now())); repeat >= 0)
            ms = std::min<std::int64_t>(ms, std::max(repeat, 1));
        waitForRecords(int(ms));
        takeRecords();
        afterRecords();
    }
}

}  // namespace platform::web
