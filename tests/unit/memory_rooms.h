#pragma once
// The room server's table of rooms in memory, with sockets to it: what a player's socket sends
// reaches the table as the real server's connections hand it on (text requests, binary game
// messages, a close without a bye), and what the table says comes back to that socket. A test
// may drop a connection as the server does, freeze a player's machine (its socket's calls wait
// until it thaws) or stop the whole server (what players send waits, and nothing comes back,
// until it goes on).
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/message_socket.h"
#include "rooms/protocol.h"
#include "server/room_table.h"

namespace tests {

class MemoryRooms final : private server::RoomTable::Listener {
public:
    explicit MemoryRooms(server::TableLimits limits = {})
        : table_(limits, std::nullopt, [this](std::span<std::uint8_t> bytes) { fill(bytes); }, *this) {}

    class Socket final : public platform::MessageSocket {
    public:
        Socket(MemoryRooms& rooms, server::ConnectionId id) : rooms_(rooms), id_(id) {}
        ~Socket() override { close(); }
        void send(Message::Kind kind, std::string_view bytes) override {
            std::unique_lock lock(rooms_.mutex_);
            rooms_.thawed(lock, id_);
            Line& line = rooms_.lines_[id_];
            if (line.closed) return;
            sent_ += bytes.size();
            if (rooms_.stopped_)
                rooms_.pending_.push_back({id_, {kind, std::string(bytes)}});
            else
                rooms_.take(id_, {kind, std::string(bytes)});
        }
        Message receive(int ms) override {
            std::unique_lock lock(rooms_.mutex_);
            rooms_.thawed(lock, id_);
            const auto end = server::Clock::now() + std::chrono::milliseconds(ms);
            for (;;) {
                if (!rooms_.stopped_) rooms_.table_.sweep(server::Clock::now());
                Line& line = rooms_.lines_[id_];
                if (!rooms_.stopped_ && !line.inbox.empty()) {
                    Message message = std::move(line.inbox.front());
                    line.inbox.pop_front();
                    received_ += message.bytes.size();
                    return message;
                }
                if (line.closed && line.inbox.empty() && !rooms_.stopped_) return {Message::Kind::Closed, {}};
                if (server::Clock::now() >= end) return {};
                rooms_.arrived_.wait_until(lock, std::min(end, server::Clock::now() + std::chrono::milliseconds(20)));
            }
        }
        std::string closedWhy() const override {
            std::lock_guard lock(rooms_.mutex_);
            return rooms_.lines_.at(id_).why;
        }
        // Closed here: the table hears of it as of a connection gone without a bye.
        void close() override {
            std::lock_guard lock(rooms_.mutex_);
            Line& line = rooms_.lines_[id_];
            if (line.closed) return;
            line.closed = true;
            rooms_.table_.disconnect(id_, server::Clock::now());
        }
        void pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
        std::uint64_t bytesSent() const override { return sent_; }
        std::uint64_t bytesReceived() const override { return received_; }

    private:
        MemoryRooms& rooms_;
        server::ConnectionId id_;
        std::uint64_t sent_ = 0, received_ = 0;
    };

    // A new connection to the server, from one address.
    std::unique_ptr<Socket> connect() {
        std::lock_guard lock(mutex_);
        const server::ConnectionId id = ++last_;
        lines_[id];
        if (!table_.connect(id, "127.0.0.1", server::Clock::now())) lines_[id].closed = true;
        return std::make_unique<Socket>(*this, id);
    }
    // The server drops the connection (a limit, a silence): its player's seat is held.
    void drop(server::ConnectionId id, const std::string& why) {
        std::lock_guard lock(mutex_);
        Line& line = lines_[id];
        if (line.closed) return;
        line.closed = true;
        line.why = why;
        table_.disconnect(id, server::Clock::now());
        arrived_.notify_all();
    }
    // The machine of the connection's player stops (its calls wait) or goes on.
    void freeze(server::ConnectionId id, bool frozen) {
        std::lock_guard lock(mutex_);
        lines_[id].frozen = frozen;
        arrived_.notify_all();
    }
    // The server stops (what its players send waits for it), or goes on and takes it all.
    void stop(bool stopped) {
        std::lock_guard lock(mutex_);
        stopped_ = stopped;
        if (!stopped)
            for (auto& [id, message] : std::exchange(pending_, {})) take(id, message);
        arrived_.notify_all();
    }
    // The connections made so far, the first one 1.
    server::ConnectionId connections() const {
        std::lock_guard lock(mutex_);
        return last_;
    }
    // Whether the connection's player was ever paired with another in a room.
    bool paired(server::ConnectionId id) const {
        std::lock_guard lock(mutex_);
        return table_.hasPlayed(id);
    }
    std::size_t rooms() const {
        std::lock_guard lock(mutex_);
        return table_.rooms();
    }

private:
    struct Line {
        std::deque<platform::MessageSocket::Message> inbox;
        bool closed = false, frozen = false;
        std::string why;
    };
    void thawed(std::unique_lock<std::mutex>& lock, server::ConnectionId id) {
        arrived_.wait(lock, [&] { return !lines_[id].frozen; });
    }
    // What a connection sent reaches the table.
    void take(server::ConnectionId id, const platform::MessageSocket::Message& message) {
        if (lines_[id].closed) return;
        const auto now = server::Clock::now();
        if (message.kind == platform::MessageSocket::Message::Kind::Binary)
            table_.play(id, std::make_shared<const std::string>(message.bytes), now);
        else if (auto request = rooms::readRequest(message.bytes))
            table_.request(id, *request, now);
    }
    void deliver(server::ConnectionId to, const rooms::Notice& notice) override {
        lines_[to].inbox.push_back({platform::MessageSocket::Message::Kind::Text, rooms::writeNotice(notice)});
        arrived_.notify_all();
    }
    void relay(server::ConnectionId to, std::shared_ptr<const std::string> message) override {
        lines_[to].inbox.push_back({platform::MessageSocket::Message::Kind::Binary, *message});
        arrived_.notify_all();
    }
    void catchingUp(server::ConnectionId, std::size_t, bool) override {}
    void end(server::ConnectionId who, server::Ending, std::string_view reason) override {
        Line& line = lines_[who];
        line.closed = true;
        line.why = std::string(reason);
        arrived_.notify_all();
    }
    void roomOpened(const std::string&) override {}
    void roomClosed(const std::string&) override {}
    // Codes and tokens from a counter: each new one differs from the last.
    void fill(std::span<std::uint8_t> bytes) {
        for (std::uint8_t& b : bytes) b = std::uint8_t(++random_ * 37 + 11);
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    server::RoomTable table_;
    std::map<server::ConnectionId, Line> lines_;
    server::ConnectionId last_ = 0;
    bool stopped_ = false;
    std::vector<std::pair<server::ConnectionId, platform::MessageSocket::Message>> pending_;
    std::uint32_t random_ = 0;
};

}  // namespace tests
