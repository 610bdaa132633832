#pragma once
// A connection in memory between two machines' links, for tests that play both sides.
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/link.h"

namespace tests {

// Two machines' ends of one connection: what one end sends the other receives, in order;
// once an end lets go, the other hears that it is gone.
class Connection {
public:
    class End final : public platform::Link {
    public:
        End(Connection& connection, int side) : c_(connection), side_(side) {}
        bool connected(int) override { return true; }
        void send(std::span<const std::uint8_t> bytes) override {
            std::lock_guard lock(c_.mutex_);
            if (c_.gone_[0] || c_.gone_[1]) return;
            c_.inbox_[1 - side_].emplace_back(bytes.begin(), bytes.end());
            c_.arrived_.notify_all();
        }
        Arrival receive(int ms) override {
            using Kind = Arrival::Kind;
            std::unique_lock lock(c_.mutex_);
            auto& inbox = c_.inbox_[side_];
            const bool other = c_.arrived_.wait_for(lock, std::chrono::milliseconds(ms),
                                                    [&] { return !inbox.empty() || c_.gone_[1 - side_]; });
            if (!inbox.empty()) {
                Arrival arrival{Kind::Datagram, std::move(inbox.front())};
                inbox.pop_front();
                return arrival;
            }
            return {other ? Kind::Gone : Kind::Nothing, {}};
        }
        int roundTripMs() const override { return 0; }
        int roundTripVarianceMs() const override { return 0; }
        std::uint64_t bytesSent() const override { return 0; }
        std::uint64_t bytesReceived() const override { return 0; }
        void letGo() override {
            std::lock_guard lock(c_.mutex_);
            c_.gone_[side_] = true;
            c_.arrived_.notify_all();
        }
        std::string farewell() const override { return told; }
        int silenceLostAfterMs() const override { return lostAfterMs; }
        std::string told;  // why the other end went, as a room server would say
        int lostAfterMs = 5000;  // a silence of the other end that ends the match

    private:
        Connection& c_;
        int side_;
    };
    End host{*this, 0}, guest{*this, 1};

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::array<std::deque<std::vector<std::uint8_t>>, 2> inbox_;  // what each end has yet to receive
    std::array<bool, 2> gone_{};
};

}  // namespace tests
