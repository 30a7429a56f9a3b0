/*
 * Serves the command port. Each accepted connection becomes a TCmdConn, whose protocol parser
 * calls answer once per complete frame. answer lets the gateway state handle the frame with that
 * connection's session and logs the request and any reply as hex. queueReply then queues the reply
 * as the fail mode shapes it. Nothing is sent here; the pool's serve sends queued and due bytes
 * later.
 */
#include "gateway/command_service.hpp"

#include "comm/vesk_protocol.hpp"
#include "common/strings.hpp"
#include "gateway/server_options.hpp"

#include <memory>

namespace vesk::gw {

class TCommandService::TCmdConn : public TConn {
  public:
    TCmdConn(TCommandService& service, net::TSocket sock, std::string peer)
        : TConn(std::move(sock), std::move(peer)) {
        // The callback holds the service by reference, so the service must outlive every command
        // connection.
        rx_.onFrame = [this, &service](tVeskProtocol&, uint8_t ot, uint8_t cmd, uint8_t ah,
                                       uint8_t al, uint8_t sub, const std::string& payload) {
            service.answer(*this, TFrame{ot, cmd, ah, al, sub, payload});
        };
    }

    // Per-connection state, handed to handleFrame for every frame from this peer.
    TCmdSession session;

  protected:
    void onBytes(std::string bytes) override { rx_.feed(bytes); }
    void onPeerGone(bool) override {}
    const char* kind() const override { return "cmd"; }

  private:
    tVeskProtocol rx_;
};

TCommandService::TCommandService(const TServerOptions& options, TGatewayState& state,
                                 TConnPool& pool)
    : options_(options), state_(state), pool_(pool) {}

bool TCommandService::open(std::string& error) {
    std::string e;
    listen_ = net::ListenTcp(options_.bind, static_cast<uint16_t>(options_.cmdPort), &e);
    if (!listen_.isOpen()) error = "command port: " + e;
    return listen_.isOpen();
}

void TCommandService::watch(TPollRound& round) {
    round.watch(listen_.fd(), POLLIN, [this](short rev) {
        if (!(rev & POLLIN)) return;
        pool_.acceptOn(listen_.fd(), [this](net::TSocket s, const std::string& peer) {
            return std::make_unique<TCmdConn>(*this, std::move(s), peer);
        });
    });
}

int TCommandService::broadcast(const std::string& bytes) {
    int sent = 0;
    pool_.forEach<TCmdConn>([&](TCmdConn& c) {
        c.queue(bytes);
        ++sent;
    });
    return sent;
}

void TCommandService::answer(TCmdConn& c, const TFrame& f) {
    const TFrameResult r = state_.handleFrame(f, c.session);
    // The logged request is rebuilt from the parsed fields, not taken from the received bytes.
    const std::string request = tVeskProtocol::makeFrame(
        kFrameHead, f.objectType, f.command, f.addressHigh, f.addressLow, f.subIndex, f.payload);
    std::string line = "cmd " + c.peer() + " <- " + BytesToHex(request) + " | " + r.what;
    // With no reply, nothing is queued and the fail mode is not noted in the log.
    if (!r.reply.empty()) {
        queueReply(c, r.reply);
        line += " -> " + BytesToHex(r.reply);
        if (options_.fail != TFailMode::None)
            line += std::string(" [") + FailModeName(options_.fail) + "]";
    }
    Log(line);
}

void TCommandService::queueReply(TCmdConn& c, const std::string& reply) {
    const auto now = TClock::now();
    switch (options_.fail) {
    case TFailMode::None:
        c.queue(reply);
        break;
    // The frame is still handled and logged; only the reply is dropped.
    case TFailMode::Silent:
        break;
    case TFailMode::Split: {
        // half is at least 1. A 10-byte reply sends 5 bytes now and 5 after splitMs; a 1-byte
        // reply goes out whole with no second part.
        const size_t half = reply.size() / 2 ? reply.size() / 2 : 1;
        c.queue(reply.substr(0, half));
        if (half < reply.size())
            c.queueAt(now + std::chrono::milliseconds(options_.splitMs), reply.substr(half));
        break;
    }
    case TFailMode::CloseMid:
        // Only the first half, rounded down, goes out, and then the connection resets. A 1-byte
        // reply therefore sends nothing.
        c.queue(reply.substr(0, reply.size() / 2));
        c.closeWhenFlushed(true);
        break;
    case TFailMode::Garbage:
        c.queue(GarbageBytes());
        break;
    case TFailMode::Slow:
        c.queueAt(now + std::chrono::milliseconds(options_.slowMs), reply);
        break;
    case TFailMode::Corrupt: // only files leave changed
        c.queue(reply);
        break;
    case TFailMode::Endless:
        // The reply, then more than any client should ever read.
        c.queue(reply + std::string(8u << 20, '\x55'));
        break;
    case TFailMode::Trickle:
        // Byte i is due i * trickleMs after now. With 10 ms, a 3-byte reply leaves at 0, 10 and 20
        // ms.
        for (size_t i = 0; i < reply.size(); ++i)
            c.queueAt(now + std::chrono::milliseconds(options_.trickleMs * static_cast<int>(i)),
                      reply.substr(i, 1));
        break;
    }
}

} // namespace vesk::gw
