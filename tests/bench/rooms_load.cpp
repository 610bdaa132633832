// Load on the room server: N rooms at once, the two players of each sending lockstep-sized
// binary messages at the game's pace. The generator holds both ends of every room, so each
// message carries when it was sent, its room, its seat and its number: the receiving end times
// the server's forwarding and sees any message lost, doubled, reordered or delivered into the
// wrong room. It reads the server's CPU and memory from /proc, and its own CPU, since it runs
// beside the server on one io_context and could be the one that bends. tools/bench-rooms.sh
// starts the server with its per-address limits raised, since every player here comes from the
// loopback. With --watchers, each room has that many watchers too, from its pairing on: they
// get the room's log and then each message with its seat, and the time from a player's send to
// a watcher's receipt is measured as well.
//   rooms_load --server=ws://HOST:PORT --rooms=N [--seconds=S] [--rate=PER_SECOND]
//              [--size=BYTES] [--pid=SERVER_PID] [--opening=ROOMS] [--watchers=N]
#include <sys/resource.h>
#include <unistd.h>

#include <utility>  // before Asio 1.74, whose awaitable.hpp uses std::exchange without it

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "rooms/protocol.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Options {
    rooms::ServerAddress server;
    int rooms = 100;
    double seconds = 10;
    int rate = 30;          // messages a second from each player, as the lockstep sends them
    std::size_t size = 32;  // bytes a message: an input message of the lockstep is 20 to 40
    int pid = 0;            // the server's, for its CPU and memory
    int opening = 64;       // rooms being opened at once
    int watchers = 0;       // a room's
};

// ---- What every message carries -----------------------------------------------------------------

struct Stamp {
    std::uint32_t room = 0;
    std::uint8_t seat = 0;
    std::uint32_t number = 0;
    std::int64_t sentUs = 0;  // on the generator's steady clock
};
constexpr std::size_t kStampBytes = 4 + 1 + 4 + 8;

std::string writeStamp(const Stamp& stamp, std::size_t size) {
    std::string bytes(std::max(size, kStampBytes), '\x5a');
    std::memcpy(&bytes[0], &stamp.room, 4);
    std::memcpy(&bytes[4], &stamp.seat, 1);
    std::memcpy(&bytes[5], &stamp.number, 4);
    std::memcpy(&bytes[9], &stamp.sentUs, 8);
    return bytes;
}

std::optional<Stamp> readStamp(std::string_view bytes) {
    if (bytes.size() < kStampBytes) return std::nullopt;
    Stamp stamp;
    std::memcpy(&stamp.room, &bytes[0], 4);
    std::memcpy(&stamp.seat, &bytes[4], 1);
    std::memcpy(&stamp.number, &bytes[5], 4);
    std::memcpy(&stamp.sentUs, &bytes[9], 8);
    return stamp;
}

std::int64_t nowUs() { return duration_cast<microseconds>(Clock::now().time_since_epoch()).count(); }

// ---- What /proc says of a process ---------------------------------------------------------------

// User and system CPU in seconds, of the process `pid` (0: this one).
double cpuSeconds(int pid) {
    if (pid == 0) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // The name in parentheses may hold spaces: the fields are counted after its end. utime and
    // stime are the 14th and 15th fields, the 12th and 13th after the name.
    std::istringstream rest(text.substr(text.rfind(')') + 1));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; ++i)
        if (i >= 12) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Resident memory in KB.
long residentKb(int pid) {
    std::ifstream file("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// ---- The figures ---------------------------------------------------------------------------------

struct Tally {
    std::vector<std::uint32_t> forwardUs;  // each message sent within the window: send to receipt
    std::vector<std::uint32_t> lateUs;     // how late the generator sent each of them
    std::vector<std::uint32_t> watchUs;    // each sent within the window: send to a watcher's receipt
    std::uint64_t watched = 0;             // messages the watchers received, live or from the log
    std::uint64_t sent = 0, received = 0, receivedInWindow = 0;
    std::uint64_t outOfOrder = 0, misdelivered = 0, closed = 0;
    std::int64_t windowFromUs = 0, windowToUs = 0;

    bool inWindow(std::int64_t us) const { return us >= windowFromUs && us < windowToUs; }
};

double percentileMs(std::vector<std::uint32_t>& values, double share) {
    if (values.empty()) return 0;
    const auto at = values.begin() + std::ptrdiff_t(share * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at / 1000.0;
}

class Load;

// One player's end of a room: a WebSocket to the server, its messages out at the tick of its
// slot and the other player's in. Seat 0 is a watcher's: it sends nothing, and gets both
// players' messages, each after its seat.
class Player {
public:
    Player(Load& load, asio::io_context& io, std::uint32_t room, std::uint8_t seat)
        : load_(load), ws_(io), room_(room), seat_(seat) {}

    void connect(const tcp::endpoint& where, const std::string& host, const std::string& target, std::string request);
    void send(std::string bytes, bool text);
    void sendStamped();
    void close();
    bool paired() const { return paired_; }
    std::uint64_t sent() const { return number_; }
    std::uint64_t received() const { return received_; }

private:
    void read();
    void onNotice(const std::string& text);
    void onMessage(std::string_view bytes);
    void write();
    void fail(const std::string& what, const beast::error_code& error);

    Load& load_;
    websocket::stream<tcp::socket> ws_;
    beast::flat_buffer in_;
    struct Outgoing {
        std::string bytes;
        bool text;
    };
    std::deque<Outgoing> out_;
    bool writing_ = false, paired_ = false, closing_ = false;
    std::uint32_t room_;
    std::uint8_t seat_;
    std::uint32_t number_ = 0, expected_ = 0;
    std::uint32_t watchedNext_[2] = {0, 0};  // a watcher's: the next number from each seat
    std::uint64_t received_ = 0;
};

struct Room {
    Room(Load& load, asio::io_context& io, std::uint32_t index)
        : index(index), host(load, io, index, 1), guest(load, io, index, 2) {}
    std::uint32_t index;
    Player host, guest;
    std::string code;
    std::vector<std::unique_ptr<Player>> watchers;
    bool playing = false;  // both seated: its players send
    Player& other(std::uint8_t seat) { return seat == 1 ? guest : host; }
};

class Load {
public:
    explicit Load(Options options) : options_(std::move(options)), tick_(io_), deadline_(io_) {}

    int run();

    Tally tally;
    bool stopping() const { return stopping_; }
    const Options& options() const { return options_; }
    void opened(Room& room, const std::string& code);
    void paired(Room& room);
    void failed(const std::string& line);
    Room& room(std::uint32_t index) { return *rooms_[index]; }

private:
    void openMore();
    void startTicks();
    void startWindow();
    void onTick();
    void endWindow();
    void drain(int polls);
    void closeAll();

    Options options_;
    asio::io_context io_;
    tcp::endpoint endpoint_;
    std::string hostHeader_;
    std::vector<std::unique_ptr<Room>> rooms_;
    int opening_ = 0, paired_ = 0;
    // The ticks of the pace: each player sends on one slot of a period split in `slots_`, so
    // that one timer paces them all and their messages spread evenly over the period.
    asio::steady_timer tick_, deadline_;
    Clock::time_point tickFrom_;
    std::uint64_t ticks_ = 0;
    int slots_ = 1;
    bool sending_ = false, measuring_ = false, stopping_ = false;
    std::string failure_;
    Clock::time_point started_, allPaired_;
    double serverCpuFrom_ = 0, ownCpuFrom_ = 0, serverCpu_ = 0, ownCpu_ = 0;
    long rssBefore_ = 0, rssDuring_ = 0;
};

// ---- A player ------------------------------------------------------------------------------------

void Player::connect(const tcp::endpoint& where, const std::string& host, const std::string& target,
                     std::string request) {
    ws_.secure_prng(false);  // the masks need not be secret here, only cheap
    ws_.read_message_max(rooms::kLongestControl * 8);
    ws_.next_layer().async_connect(where, [this, host, target, request](beast::error_code error) {
        if (error) return fail("cannot connect", error);
        ws_.next_layer().set_option(tcp::no_delay(true));
        ws_.async_handshake(host, target, [this, request](beast::error_code error) {
            if (error) return fail("the WebSocket handshake failed", error);
            send(request, true);
            read();
        });
    });
}

void Player::send(std::string bytes, bool text) {
    out_.push_back({std::move(bytes), text});
    if (!writing_) write();
}

void Player::sendStamped() {
    if (closing_) return;
    const std::int64_t now = nowUs();
    send(writeStamp({room_, seat_, number_++, now}, load_.options().size), false);
    ++load_.tally.sent;
}

void Player::write() {
    if (closing_) return;
    writing_ = true;
    ws_.text(out_.front().text);
    ws_.async_write(asio::buffer(out_.front().bytes), [this](beast::error_code error, std::size_t) {
        if (error) return fail("a message could not be sent", error);
        out_.pop_front();
        writing_ = false;
        if (!out_.empty()) write();
    });
}

void Player::read() {
    ws_.async_read(in_, [this](beast::error_code error, std::size_t) {
        if (error) return fail("the server closed the connection", error);
        const std::string_view bytes(static_cast<const char*>(in_.cdata().data()), in_.size());
        if (ws_.got_text())
            onNotice(std::string(bytes));
        else
            onMessage(bytes);
        in_.consume(in_.size());
        read();
    });
}

void Player::onNotice(const std::string& text) {
    const auto notice = rooms::readNotice(text);
    if (!notice) return load_.failed("the server sent an unknown notice: " + text);
    Room& room = load_.room(room_);
    if (const auto* opened = std::get_if<rooms::Opened>(&*notice)) {
        load_.opened(room, opened->code);
    } else if (std::holds_alternative<rooms::Paired>(*notice)) {
        paired_ = true;
        if (room.host.paired() && room.guest.paired()) load_.paired(room);
    } else if (const auto* refused = std::get_if<rooms::Refused>(&*notice)) {
        load_.failed("room " + std::to_string(room_) + ": " + rooms::describe(*refused, load_.options().server.url()));
    } else if (std::holds_alternative<rooms::Parted>(*notice) && !load_.stopping()) {
        load_.failed("room " + std::to_string(room_) + ": the other player left before the end");
    }
}

void Player::onMessage(std::string_view bytes) {
    const std::int64_t now = nowUs();
    Tally& tally = load_.tally;
    if (seat_ == 0) {
        const auto stamp = readStamp(bytes.substr(std::min<std::size_t>(1, bytes.size())));
        if (!stamp || bytes.size() != load_.options().size + 1 || stamp->room != room_ || stamp->seat < 1 ||
            stamp->seat > 2 || std::uint8_t(bytes[0]) != stamp->seat) {
            ++tally.misdelivered;
            return;
        }
        std::uint32_t& next = watchedNext_[stamp->seat - 1];
        if (stamp->number != next) ++tally.outOfOrder;
        next = std::max(next, stamp->number + 1);
        ++tally.watched;
        if (tally.inWindow(stamp->sentUs)) tally.watchUs.push_back(std::uint32_t(now - stamp->sentUs));
        return;
    }
    const auto stamp = readStamp(bytes);
    if (!stamp || stamp->room != room_ || stamp->seat == seat_ || bytes.size() != load_.options().size) {
        ++tally.misdelivered;
        return;
    }
    if (stamp->number != expected_) ++tally.outOfOrder;
    expected_ = std::max(expected_, stamp->number + 1);
    ++received_;
    ++tally.received;
    if (tally.inWindow(stamp->sentUs)) {
        ++tally.receivedInWindow;
        tally.forwardUs.push_back(std::uint32_t(now - stamp->sentUs));
    }
}

void Player::close() {
    closing_ = true;
    auto& socket = ws_.next_layer();
    if (!socket.is_open()) return;
    if (writing_ || !ws_.is_open()) {
        beast::error_code ignored;
        socket.close(ignored);
        return;
    }
    writing_ = true;
    ws_.async_close(websocket::close_code::normal, [this](beast::error_code) {
        beast::error_code ignored;
        ws_.next_layer().close(ignored);
    });
}

void Player::fail(const std::string& what, const beast::error_code& error) {
    if (closing_ || load_.stopping()) return;
    closing_ = true;
    ++load_.tally.closed;
    const std::string why = ws_.reason().reason.empty()
                                ? error.message()
                                : std::string(ws_.reason().reason.data(), ws_.reason().reason.size());
    load_.failed("room " + std::to_string(room_) + ", seat " + std::to_string(seat_) + ": " + what + " (" + why + ")");
}

// ---- The load ------------------------------------------------------------------------------------

void Load::opened(Room& room, const std::string& code) {
    if (stopping_) return;
    room.code = code;
    room.guest.connect(endpoint_, hostHeader_, options_.server.target(code), rooms::writeRequest(rooms::Join{code}));
}

// A room plays from the moment it is paired, as a match would, while the others open.
void Load::paired(Room& room) {
    room.playing = true;
    --opening_;
    for (int i = 0; i < options_.watchers; ++i) {
        room.watchers.push_back(std::make_unique<Player>(*this, io_, room.index, 0));
        room.watchers.back()->connect(endpoint_, hostHeader_, options_.server.target(room.code),
                                      rooms::writeRequest(rooms::Watch{room.code}));
    }
    if (++paired_ == 1) startTicks();
    if (paired_ == options_.rooms)
        startWindow();
    else
        openMore();
}

void Load::failed(const std::string& line) {
    if (!failure_.empty() || stopping_) return;
    failure_ = line;
    if (!measuring_) {
        // Before the window: nothing to measure.
        stopping_ = true;
        closeAll();
    }
}

void Load::openMore() {
    while (!stopping_ && opening_ < options_.opening && int(rooms_.size()) < options_.rooms) {
        auto index = std::uint32_t(rooms_.size());
        rooms_.push_back(std::make_unique<Room>(*this, io_, index));
        ++opening_;
        rooms_.back()->host.connect(endpoint_, hostHeader_, options_.server.target(),
                                    rooms::writeRequest(rooms::Open{}));
    }
}

void Load::startTicks() {
    sending_ = true;
    slots_ = std::max(1, int(1000 / options_.rate));
    tickFrom_ = Clock::now();
    onTick();
}

void Load::startWindow() {
    allPaired_ = Clock::now();
    measuring_ = true;
    deadline_.cancel();
    // A second to settle before measuring, and the messages sent in the window are those counted.
    const std::int64_t from = nowUs() + 1'000'000;
    tally.windowFromUs = from;
    tally.windowToUs = from + std::int64_t(options_.seconds * 1e6);
    auto settled = std::make_shared<asio::steady_timer>(io_, milliseconds(1000));
    settled->async_wait([this, settled](beast::error_code) {
        serverCpuFrom_ = cpuSeconds(options_.pid);
        ownCpuFrom_ = cpuSeconds(0);
        deadline_.expires_after(microseconds(std::int64_t(options_.seconds * 1e6)));
        deadline_.async_wait([this](beast::error_code error) {
            if (!error) endWindow();
        });
    });
}

void Load::onTick() {
    if (!sending_) return;
    const std::uint64_t period = 1'000'000 / std::uint64_t(options_.rate);  // microseconds
    const auto due = tickFrom_ + microseconds(ticks_ * period / std::uint64_t(slots_));
    const auto slot = int(ticks_ % std::uint64_t(slots_));
    const auto late = std::uint32_t(duration_cast<microseconds>(Clock::now() - due).count());
    for (std::size_t i = std::size_t(slot); i < rooms_.size() * 2; i += std::size_t(slots_)) {
        Room& room = *rooms_[i / 2];
        if (!room.playing) continue;
        (i % 2 ? room.guest : room.host).sendStamped();
        if (tally.inWindow(nowUs())) tally.lateUs.push_back(late);
    }
    ++ticks_;
    tick_.expires_at(tickFrom_ + microseconds(ticks_ * period / std::uint64_t(slots_)));
    tick_.async_wait([this](beast::error_code error) {
        if (!error) onTick();
    });
}

void Load::endWindow() {
    serverCpu_ = cpuSeconds(options_.pid) - serverCpuFrom_;
    ownCpu_ = cpuSeconds(0) - ownCpuFrom_;
    rssDuring_ = options_.pid ? residentKb(options_.pid) : 0;
    sending_ = false;
    tick_.cancel();
    drain(0);
}

// Waits, up to 5 s, for every message sent to arrive, then closes.
void Load::drain(int polls) {
    const bool all = tally.received + tally.misdelivered >= tally.sent &&
                     tally.watched >= tally.sent * std::uint64_t(options_.watchers);
    if (all || polls >= 100) {
        stopping_ = true;
        closeAll();
        return;
    }
    deadline_.expires_after(milliseconds(50));
    deadline_.async_wait([this, polls](beast::error_code) { drain(polls + 1); });
}

void Load::closeAll() {
    tick_.cancel();
    deadline_.cancel();
    for (auto& room : rooms_) {
        room->host.close();
        room->guest.close();
        for (auto& watcher : room->watchers) watcher->close();
    }
    // Whatever has not closed in 3 s is dropped with the io_context.
    auto last = std::make_shared<asio::steady_timer>(io_, std::chrono::seconds(3));
    last->async_wait([this, last](beast::error_code) { io_.stop(); });
}

int Load::run() {
    try {
        tcp::resolver resolver(io_);
        endpoint_ = *resolver.resolve(options_.server.host, std::to_string(options_.server.port)).begin();
    } catch (const std::exception& error) {
        std::cerr << "rooms_load: cannot find " << options_.server.url() << ": " << error.what() << "\n";
        return 2;
    }
    hostHeader_ = options_.server.host + ":" + std::to_string(options_.server.port);
    rssBefore_ = options_.pid ? residentKb(options_.pid) : 0;
    started_ = Clock::now();
    rooms_.reserve(std::size_t(options_.rooms));
    openMore();
    // Opening is quick on the loopback: a room a few milliseconds even when the server is busy.
    deadline_.expires_after(std::chrono::seconds(10) + milliseconds(20) * options_.rooms);
    deadline_.async_wait([this](beast::error_code error) {
        if (!error)
            failed(std::to_string(paired_) + " of " + std::to_string(options_.rooms) +
                   " rooms were paired in time; the server takes no more");
    });
    io_.run();

    const int n = options_.rooms;
    if (!failure_.empty() && tally.receivedInWindow == 0) {
        std::cerr << "rooms_load: " << failure_ << "\n";
        return 1;
    }
    std::uint64_t lost = 0;
    for (auto& room : rooms_) {
        lost += room->host.sent() - std::min(room->host.sent(), room->guest.received());
        lost += room->guest.sent() - std::min(room->guest.sent(), room->host.received());
    }
    const double window = options_.seconds;
    const double openSeconds = std::chrono::duration<double>(allPaired_ - started_).count();
    std::printf("%d rooms: %.0f messages/s forwarded; forward p50 %.2f ms, p99 %.2f ms, p99.9 %.2f ms, max %.2f ms; ",
                n, double(tally.receivedInWindow) / window, percentileMs(tally.forwardUs, 0.5),
                percentileMs(tally.forwardUs, 0.99), percentileMs(tally.forwardUs, 0.999),
                percentileMs(tally.forwardUs, 1.0));
    std::printf("lost %llu, out of order %llu, misdelivered %llu, closed %llu; ", (unsigned long long)lost,
                (unsigned long long)tally.outOfOrder, (unsigned long long)tally.misdelivered,
                (unsigned long long)tally.closed);
    // Each watcher came at the pairing, so it has every message of the match, live or from the log.
    const std::uint64_t unwatched = tally.sent * std::uint64_t(options_.watchers) -
                                    std::min(tally.sent * std::uint64_t(options_.watchers), tally.watched);
    if (options_.watchers)
        std::printf("%d watchers a room: watch p50 %.2f ms, p99 %.2f ms, not watched %llu; ", options_.watchers,
                    percentileMs(tally.watchUs, 0.5), percentileMs(tally.watchUs, 0.99), (unsigned long long)unwatched);
    if (options_.pid)
        std::printf("server CPU %.1f%% of a core, %.1f KB a room (RSS %.1f -> %.1f MB); ", 100 * serverCpu_ / window,
                    double(rssDuring_ - rssBefore_) / n, rssBefore_ / 1024.0, rssDuring_ / 1024.0);
    std::printf("generator CPU %.1f%%, its sends late p99 %.2f ms; opened in %.1f s\n", 100 * ownCpu_ / window,
                percentileMs(tally.lateUs, 0.99), openSeconds);
    if (!failure_.empty()) std::printf("  %s\n", failure_.c_str());
    const bool clean =
        failure_.empty() && lost == 0 && unwatched == 0 && tally.outOfOrder == 0 && tally.misdelivered == 0;
    return clean ? 0 : 1;
}

std::optional<Options> readOptions(int argc, char** argv) {
    Options options;
    bool server = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq), value = eq == std::string::npos ? "" : arg.substr(eq + 1);
        try {
            if (name == "--server") {
                std::string why;
                const auto address = rooms::readServerAddress(value, &why);
                if (!address) {
                    std::cerr << "rooms_load: " << why << "\n";
                    return std::nullopt;
                }
                options.server = *address;
                server = true;
            } else if (name == "--rooms") {
                options.rooms = std::stoi(value);
            } else if (name == "--seconds") {
                options.seconds = std::stod(value);
            } else if (name == "--rate") {
                options.rate = std::stoi(value);
            } else if (name == "--size") {
                options.size = std::size_t(std::stoul(value));
            } else if (name == "--pid") {
                options.pid = std::stoi(value);
            } else if (name == "--opening") {
                options.opening = std::stoi(value);
            } else if (name == "--watchers") {
                options.watchers = std::stoi(value);
            } else {
                std::cerr << "rooms_load: unknown option " << arg << "\n";
                return std::nullopt;
            }
        } catch (const std::exception&) {
            std::cerr << "rooms_load: " << arg << " wants a number\n";
            return std::nullopt;
        }
    }
    if (!server || options.rooms < 1 || options.seconds <= 0 || options.rate < 1 || options.rate > 1000 ||
        options.size < kStampBytes || options.size > 1024 || options.opening < 1 || options.watchers < 0) {
        std::cerr << "usage: rooms_load --server=ws://HOST:PORT --rooms=N [--seconds=S] [--rate=PER_SECOND] "
                     "[--size=BYTES (17 to 1024)] [--pid=SERVER_PID] [--opening=ROOMS] [--watchers=N]\n";
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = readOptions(argc, argv);
    if (!options) return 2;
    return Load(*options).run();
}
