/*
 * Binds an ephemeral UDP port on loopback and serves it from a background thread until
 * destruction. The thread polls with a 20 ms limit, so the stop flag is seen soon after the
 * destructor sets it, and the destructor joins before any member is destroyed. Each datagram is
 * recorded under the mutex, and every scripted reply is then sent to its sender in order.
 * received() returns a copy of the record, taken under the same lock.
 */
#pragma once
// A gateway's UDP service stand-in on 127.0.0.1: records what arrives and answers
// every datagram with a scripted list of replies (each after its own pause).
#include "comm/socket_io.hpp"
#include "comm/udp_link.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace vesk::test {

class TUdpResponder {
  public:
    struct TReply {
        std::string text;
        int pauseMs = 0; // before this reply
    };

    explicit TUdpResponder(std::vector<TReply> replies) : replies_(std::move(replies)) {
        socket_ = net::BindUdp("127.0.0.1", 0);
        port_ = net::LocalPort(socket_.fd());
        // The thread starts only after the socket and port are set, since serve() reads the
        // socket.
        thread_ = std::thread([this] { serve(); });
    }
    ~TUdpResponder() {
        stop_ = true;
        thread_.join();
    }
    TUdpResponder(const TUdpResponder&) = delete;
    TUdpResponder& operator=(const TUdpResponder&) = delete;

    TUdpTarget target() const { return {"127.0.0.1", port_}; }
    std::vector<std::string> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd p{socket_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            // A datagram longer than 2048 bytes is recorded only up to this size.
            char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(socket_.fd(), buf, sizeof buf, 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) continue;
            {
                std::lock_guard lock(mutex_);
                received_.emplace_back(buf, static_cast<size_t>(n));
            }
            for (const auto& r : replies_) {
                if (r.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.pauseMs));
                // Checking after each pause lets destruction skip the remaining replies instead of
                // waiting for every pause.
                if (stop_) return;
                ::sendto(socket_.fd(), r.text.data(), r.text.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }

    std::vector<TReply> replies_;
    net::TSocket socket_;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

} // namespace vesk::test
