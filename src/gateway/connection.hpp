#pragma once
// One accepted stream connection of the virtual gateway and the pool that keeps them all.
// The base does what every connection shares (reading, queued and timed output, closing);
// a service's connection adds its own state and reacts through the hooks.
#include "comm/socket_io.hpp"
#include "gateway/service.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vesk::gw {

class TConn {
  public:
    TConn(net::TSocket sock, std::string peer);
    virtual ~TConn() = default;
    TConn(const TConn&) = delete;
    TConn& operator=(const TConn&) = delete;

    const std::string& peer() const { return peer_; }
    bool dead() const { return dead_; }
    TClock::time_point lastActivity() const { return lastActivity_; }

    // Queues bytes to send now, or at a later moment.
    void queue(const std::string& bytes) { out_ += bytes; }
    void queueAt(TClock::time_point due, std::string bytes);
    // Closes once everything queued has left; with a reset instead of a normal end.
    void closeWhenFlushed(bool reset = false);
    void close(bool reset);

    // Takes what the peer sent (or that it left).
    void readReady();
    // Moves due timed output to the queue and runs the connection's own timers.
    void tick(TClock::time_point now);
    // Sends what is queued as far as the socket takes it.
    void flush();
    // The earliest moment something is due.
    TClock::time_point wakeAt(TClock::time_point latest) const;

    // The pool closes this one to make room for a new connection.
    virtual void onEvicted() {}

  protected:
    virtual void onBytes(std::string bytes) = 0;
    // The peer closed (orderly) or reset its side; the connection closes afterwards.
    virtual void onPeerGone(bool orderly) = 0;
    virtual void onTick(TClock::time_point) {}
    // Some queued bytes have left.
    virtual void onSent() {}
    virtual TClock::time_point ownWake(TClock::time_point latest) const { return latest; }
    // "cmd", "file", "control": how the log names this kind of connection.
    virtual const char* kind() const = 0;

    size_t queued() const { return out_.size(); }

  private:
    struct TTimed {
        TClock::time_point due;
        std::string bytes;
    };
    net::TSocket sock_;
    std::string peer_;
    bool dead_ = false;
    std::string out_;
    std::deque<TTimed> timed_;
    bool closeWhenFlushed_ = false;
    bool resetWhenFlushed_ = false;
    TClock::time_point lastActivity_ = TClock::now();

    friend class TConnPool;
};

// Every open connection of every service.
class TConnPool {
  public:
    explicit TConnPool(size_t maxConnections) : max_(maxConnections) {}

    // Accepts what is waiting on a listening socket; make(socket, peer) builds the
    // connection. Clients that never close must not lock others out: when the pool is
    // full the longest idle connection goes.
    template <class Make> void acceptOn(int listenFd, Make make) {
        for (int i = 0; i < 64; ++i) {
            std::string peer;
            net::TSocket s = acceptOne(listenFd, peer);
            if (!s.isOpen()) return;
            makeRoom();
            conns_.push_back(make(std::move(s), peer));
        }
    }

    // Adds every connection to the round; after the wait, reads those that woke.
    void watch(TPollRound& round);
    // Runs timers and sends what is queued; forgets closed connections.
    void serve();

    template <class Conn, class Fn> void forEach(Fn fn) {
        for (auto& c : conns_)
            if (auto* own = dynamic_cast<Conn*>(c.get()); own && !own->dead()) fn(*own);
    }

  private:
    static net::TSocket acceptOne(int listenFd, std::string& peer);
    void makeRoom();

    size_t max_;
    std::vector<std::unique_ptr<TConn>> conns_;
};

} // namespace vesk::gw
