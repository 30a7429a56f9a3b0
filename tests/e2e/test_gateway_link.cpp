/*
 * Exercises the vesk client classes end to end against a gateway started in a child process, over
 * loopback TCP and UDP. Most tests go through the GatewayLink fixture, which starts one gateway
 * per test and captures the client log. The remaining tests start their own gateway with failure
 * flags, or none at all. Each test drives a client call (tTcpCmd, tTcpClient, tFileManage, or the
 * command-line tools) and then checks three things: the return value, the exact log lines, and the
 * gateway's own log or stored files. Several checks read the gateway log only after a line count
 * taken before the call, so older lines cannot satisfy them.
 */
#include "gateway_process.hpp"

#include "comm/file_manage.hpp"
#include "comm/ping.hpp"
#include "comm/socket_io.hpp"
#include "comm/tcp_cmd.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace vesk;
using vesk::test::RunProgram;
using vesk::test::RunVesk;
using vesk::test::TGatewayProcess;

namespace {

const std::string kClockRead("\xFE\x0E\x90\xFE\xFF\x0E\x00\xCA", 8);

// EXPECT_TRUE records a failure but does not stop the test, so malformed hex still returns
// whatever bytes were parsed.
std::string Hex(const char* text) {
    std::string b;
    EXPECT_TRUE(HexToBytes(text, b));
    return b;
}

// Creates a fresh private directory under /tmp and deletes it, with everything in it, when the
// object goes out of scope.
class TTempDir {
  public:
    TTempDir() {
        char p[] = "/tmp/vesk-link-XXXXXX";
        // mkdtemp rewrites the X's in p in place, so p holds the real name on success; on failure
        // the path stays empty.
        path = ::mkdtemp(p) ? p : "";
    }
    ~TTempDir() {
        std::error_code ec;
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    // Writes the bytes in binary mode and returns the full path. An existing file is truncated,
    // which later tests rely on to reset a target to "old".
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name);
    }
    std::string path;
};

// Builds deterministic test bytes. i*7 alone repeats every 256 bytes, and adding i/251 shifts the
// sequence every 251 bytes, so the pattern does not repeat at either period. For example, byte 1
// is 7 and byte 251 is (1757+1)&0xFF = 222.
std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

std::string ReadFile(const std::string& path) {
    return ReadFileBytes(path).value_or("<none>");
}

// Stands in for the link probe with a fixed answer and counts how often it was asked.
class TFakePinger : public IPinger {
  public:
    explicit TFakePinger(bool answer) : answer_(answer) {}
    bool Ping(const std::string&, int) override {
        ++calls;
        return answer_;
    }
    int calls = 0;

  private:
    bool answer_;
};

// Installs a pinger for the lifetime of the scope. SetPinger returns the previous one, which the
// destructor puts back, so later tests see the original probe again.
class TPingerScope {
  public:
    explicit TPingerScope(IPinger* p) : old_(SetPinger(p)) {}
    ~TPingerScope() { SetPinger(old_); }

  private:
    IPinger* old_;
};

// A listener nobody serves: shows whether a client tried to connect.
struct TBareListener {
    // Port 0 lets the system choose a free port, and LocalPort reads back which one it chose.
    TBareListener() : sock(net::ListenTcp("127.0.0.1", 0)), port(net::LocalPort(sock.fd())) {}
    // The kernel completes handshakes into the backlog even though nothing calls accept. A
    // non-blocking accept that returns a descriptor therefore proves that some client connected.
    // The accepted descriptor is closed right away, so each call consumes at most one pending
    // connection.
    bool hasPendingConnection() const {
        const int fd = ::accept4(sock.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return false;
        ::close(fd);
        return true;
    }
    net::TSocket sock;
    uint16_t port;
};

// The gateway under test with the log captured and fast time-outs where we wait for
// silence on purpose.
class GatewayLink : public ::testing::Test {
  protected:
    // The gateway is started in the member initialiser, before SetUp checks that it came up;
    // subclasses can pass extra gateway arguments.
    explicit GatewayLink(std::vector<std::string> args = {}) : gw(std::move(args)) {}
    void SetUp() override { ASSERT_TRUE(gw.started()); }

    // Short idle and reply waits keep tests that expect silence or a missing file from taking the
    // default time.
    TFileManageOptions fastOptions() const {
        TFileManageOptions o;
        o.downloadIdleMs = 300;
        o.replyWaitMs = 500;
        return o;
    }

    // Member order matters: scope is built after log and destroyed before it, so the capturing log
    // is never left installed after it is gone.
    TGatewayProcess gw;
    TCapturingLog log;
    TLogScope scope{&log};
};

} // namespace

// The address must be a valid IPv4 literal. An out-of-range octet fails, and so does text that
// starts with option-like words.
TEST(Ping, LoopbackAnswersTheSystemProbe) {
    EXPECT_TRUE(SystemPinger().Ping("127.0.0.1", 100));
    EXPECT_TRUE(PingHost("127.0.0.1"));
    EXPECT_FALSE(PingHost("127.0.0.256"));
    EXPECT_FALSE(PingHost("-c 5 127.0.0.1"));
}

TEST_F(GatewayLink, ExecuteReturnsTheClockReply) {
    tTcpCmd cmd;
    // The reply must be 15 bytes long. Only its first seven bytes are fixed, so only that prefix
    // is compared; the rest follows the gateway's clock. lastSent confirms that the request was
    // written, and an empty log confirms that success is silent.
    const std::string reply = cmd.execute(gw.host(), gw.cmdPort, kClockRead, 500);
    ASSERT_EQ(reply.size(), 15u);
    EXPECT_EQ(BytesToHex(reply.substr(0, 7)), "FE 0E 90 FE FF 0E 07");
    EXPECT_TRUE(cmd.lastSent());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(GatewayFailures, SilentGatewayGivesEmptyReplyButLastSent) {
    TGatewayProcess gw({"--fail", "silent"});
    ASSERT_TRUE(gw.started());
    TCapturingLog log;
    TLogScope scope(&log);
    tTcpCmd cmd;
    // A gateway that accepts the frame and never answers yields an empty reply after the 200 ms
    // wait. The send itself still counts, and nothing is logged.
    EXPECT_EQ(cmd.execute(gw.host(), gw.cmdPort, kClockRead, 200), "");
    EXPECT_TRUE(cmd.lastSent());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(GatewayFailures, ReplyInTwoChunksGivesTheFirstChunkOnly) {
    // The gateway sends its reply in two parts 300 ms apart, inside the 500 ms wait. Receiving
    // only the seven-byte first part shows that execute returns after the first data it reads
    // rather than waiting for more.
    TGatewayProcess gw({"--fail", "split", "--split-ms", "300"});
    ASSERT_TRUE(gw.started());
    tTcpCmd cmd;
    EXPECT_EQ(BytesToHex(cmd.execute(gw.host(), gw.cmdPort, kClockRead, 500)),
              "FE 0E 90 FE FF 0E 07");
}

// With the probe answering false, every call must fail before connecting. The checks are the same
// for each call: exactly one log line, and nothing pending on the listener.
TEST(LinkProbe, FailedProbeOpensNoConnectionAndLogsOnce) {
    TBareListener listener;
    TFakePinger silent(false);
    TPingerScope pinger(&silent);
    TTempDir dir;
    const std::string file = dir.write("a.bin", "abc");
    tTcpCmd cmd;
    tTcpClient client;
    tFileManage fm;
    TStrings list;
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"execute",
         [&] { return !cmd.execute("127.0.0.1", listener.port, kClockRead, 100).empty(); }},
        {"client", [&] { return client.connectTo("127.0.0.1", listener.port); }},
        {"upload", [&] { return fm.upload("127.0.0.1", listener.port, "a.bin", file); }},
        {"download",
         [&] { return fm.download("127.0.0.1", listener.port, "a.bin", dir.file("b")); }},
        {"list", [&] { return fm.listDirectory("127.0.0.1", listener.port, "/backup", list); }},
    };
    // Each call gets its own capturing log, so "logs once" is checked per call rather than summed
    // across all five.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        TCapturingLog log;
        TLogScope scope(&log);
        EXPECT_FALSE(call());
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"连接失败！"});
        EXPECT_FALSE(listener.hasPendingConnection());
    }
    EXPECT_FALSE(cmd.lastSent());
    // The failed download must not have created its target file.
    EXPECT_FALSE(FileExists(dir.file("b")));
}

// Nothing listens on a port whose listener has just been destroyed, so connecting there is
// refused. No fake pinger is installed here, so the loopback probe succeeds and the calls get as
// far as connect.
TEST(LinkRefused, RefusedConnectionsReportTheirOwnWay) {
    uint16_t closedPort;
    {
        TBareListener l;
        closedPort = l.port;
    }
    TTempDir dir;
    const std::string file = dir.write("a.bin", "abc");
    tTcpCmd cmd;
    tTcpClient client;
    tFileManage fm;
    TStrings list;
    const std::string failed = "连接 127.0.0.1失败";
    // The expected lines differ by caller. execute logs nothing, tTcpClient logs its own short
    // message, and the three tFileManage calls name the host.
    const std::tuple<const char*, std::function<bool()>, std::vector<std::string>> calls[] = {
        {"execute",
         [&] { return !cmd.execute("127.0.0.1", closedPort, kClockRead, 100).empty(); },
         {}},
        {"client", [&] { return client.connectTo("127.0.0.1", closedPort); }, {"连接失败!"}},
        {"upload", [&] { return fm.upload("127.0.0.1", closedPort, "a.bin", file); }, {failed}},
        {"download",
         [&] { return fm.download("127.0.0.1", closedPort, "a.bin", dir.file("b")); },
         {failed}},
        {"list",
         [&] { return fm.listDirectory("127.0.0.1", closedPort, "/backup", list); },
         {failed}},
    };
    for (const auto& [name, call, lines] : calls) {
        SCOPED_TRACE(name);
        TCapturingLog log;
        TLogScope scope(&log);
        EXPECT_FALSE(call());
        EXPECT_EQ(log.Lines(), lines);
    }
    EXPECT_FALSE(cmd.lastSent());
}

TEST_F(GatewayLink, UploadSendsBlocksWithProgressAndStoresTheFile) {
    // The expected progress lists fit 230-byte blocks with truncated percentages, each list
    // starting at 0. For 231 bytes, 230/231 gives 99 and then the tail gives 100. For 461 bytes,
    // 230 gives 49, 460 gives 99, and 461 gives 100. A single block reports only 0 and 100.
    struct TCase {
        size_t size;
        std::vector<int> progress;
    };
    const TCase cases[] = {
        {1, {0, 100}}, {230, {0, 100}}, {231, {0, 99, 100}}, {461, {0, 49, 99, 100}}};
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        log.Clear();
        const std::string bytes = Pattern(c.size);
        const std::string local = dir.write("f" + std::to_string(c.size), bytes);
        tFileManage fm;
        std::vector<int> progress;
        // The gauge must be shown once at the start and hidden once at the end.
        std::vector<bool> gauge;
        fm.onProgress = [&](int p) { progress.push_back(p); };
        fm.onGauge = [&](bool shown) { gauge.push_back(shown); };
        const std::string remote = "backup/u" + std::to_string(c.size) + ".bin";
        // Taking the line count before the upload keeps waitForLog from matching a line left by an
        // earlier case.
        const size_t before = gw.lineCount();
        ASSERT_TRUE(fm.upload(gw.host(), gw.filePort, remote, local));
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(gauge, (std::vector<bool>{true, false}));
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"上传完毕"});
        // The gateway logs a received upload as "down" along with the stored byte count; the
        // stored file is then compared byte for byte.
        EXPECT_FALSE(
            gw.waitForLog("down " + remote + ": " + std::to_string(c.size) + " bytes stored", 2000,
                          before)
                .empty());
        EXPECT_EQ(ReadFile(gw.filesDir() + "/" + remote), bytes);
    }
}

TEST_F(GatewayLink, EmptyMissingOrBadlyNamedUploadsSendNothing) {
    TTempDir dir;
    const std::string empty = dir.write("empty", "");
    const std::string some = dir.write("some", "xyz");
    struct TCase {
        std::string remote, local, message;
    };
    // A '$' ends a command on the file port, as the raw read further on shows. A name containing
    // it, a newline, or nothing at all is refused by the client with the bad-name message. An
    // empty local file and a missing local file are refused with their own messages.
    const TCase cases[] = {
        {"system.prj", empty, "下载文件为空"},
        {"system.prj", dir.file("missing"), "文件不存在!"},
        {"backup/a$b", some, "文件名非法"},
        {"backup/a\nb", some, "文件名非法"},
        {"", some, "文件名非法"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + " " + c.remote);
        log.Clear();
        tFileManage fm;
        EXPECT_FALSE(fm.upload(gw.host(), gw.filePort, c.remote, c.local));
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.message});
    }
    // Nothing reached the file service.
    for (const auto& line : gw.lines())
        EXPECT_EQ(line.find("file "), std::string::npos) << line;
    EXPECT_FALSE(FileExists(gw.filesDir() + "/system.prj"));
}

TEST_F(GatewayLink, DownloadReplacesTheLocalFileOnlyWhenDataCame) {
    TTempDir dir;
    const std::string bytes = Pattern(100000);
    // The gateway serves files from its own directory, so writing there directly stands in for an
    // earlier upload.
    std::ofstream(gw.filesDir() + "/backup/big.bin", std::ios::binary) << bytes;
    tFileManage fm(fastOptions());
    const std::string local = dir.write("target", "old");

    // A successful download replaces the existing target contents entirely: 100000 pattern bytes
    // overwrite "old".
    ASSERT_TRUE(fm.download(gw.host(), gw.filePort, "backup/big.bin", local));
    EXPECT_EQ(ReadFile(local), bytes);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"读取完毕"});

    log.Clear();
    dir.write("target", "old");
    // A missing remote file yields no data. The existing target keeps "old", and a new target is
    // never created; both attempts log the empty-read message.
    EXPECT_FALSE(fm.download(gw.host(), gw.filePort, "backup/none.bin", local));
    EXPECT_EQ(ReadFile(local), "old");
    EXPECT_FALSE(fm.download(gw.host(), gw.filePort, "backup/none.bin", dir.file("new")));
    EXPECT_FALSE(FileExists(dir.file("new")));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"读取文件为空", "读取文件为空"}));
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

// A file read must deliver the data and then go quiet without closing the connection, unless the
// gateway runs with --quick-close. The editor's download must finish successfully in both cases.
TEST(GatewayReads, AReadEndsWithTheDataAndTheConnectionStaysOpen) {
    for (bool quick : {false, true}) {
        SCOPED_TRACE(quick ? "--quick-close" : "default");
        TGatewayProcess gw(quick ? std::vector<std::string>{"--quick-close"}
                                 : std::vector<std::string>{});
        ASSERT_TRUE(gw.started());
        std::ofstream(gw.filesDir() + "/backup/r.bin", std::ios::binary) << "0123456789";
        net::TSocket s = net::ConnectTcp("127.0.0.1", gw.filePort, 500);
        ASSERT_TRUE(s.isOpen());
        // The '$' ends the read command on the file port.
        ASSERT_TRUE(net::SendAll(s.fd(), "read backup/r.bin$", 500));
        std::string got;
        net::TReadResult r;
        // The loop stops at 10 bytes, at close, or after about two seconds, whichever comes first.
        for (int i = 0; i < 20 && got.size() < 10 && !r.closed; ++i)
            r = net::ReadAvailable(s.fd(), got, 100);
        EXPECT_EQ(got, "0123456789");
        // The reader must end by its own quiet time; only a quick close ends it sooner.
        std::string more;
        // Half a second more of reading must yield no bytes. The connection must have closed only
        // in quick-close mode.
        for (int i = 0; i < 5 && !r.closed; ++i)
            r = net::ReadAvailable(s.fd(), more, 100);
        EXPECT_EQ(more, "");
        EXPECT_EQ(r.closed, quick);
        // The editor's download ends the same either way, by quiet time or close.
        TCapturingLog log;
        TLogScope scope(&log);
        TFileManageOptions o;
        o.downloadIdleMs = 300;
        tFileManage fm(o);
        TTempDir dir;
        // downloadIdleMs of 300 lets the download end by quiet time when the gateway keeps the
        // connection open.
        ASSERT_TRUE(fm.download(gw.host(), gw.filePort, "backup/r.bin", dir.file("r")));
        EXPECT_EQ(ReadFile(dir.file("r")), "0123456789");
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"读取完毕"});
    }
}

TEST_F(GatewayLink, DownloadStopsAtTheSizeCap) {
    TTempDir dir;
    std::ofstream(gw.filesDir() + "/big.bin", std::ios::binary) << Pattern(50000);
    TFileManageOptions o = fastOptions();
    // 50000 bytes exceed the 10000-byte cap, so the download must stop, fail with the too-large
    // message, and leave no file.
    o.downloadCapBytes = 10000;
    tFileManage fm(o);
    EXPECT_FALSE(fm.download(gw.host(), gw.filePort, "big.bin", dir.file("x")));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"读取文件过大"});
    EXPECT_FALSE(FileExists(dir.file("x")));
}

TEST_F(GatewayLink, GatewayKeepsNamesInsideItsDirectory) {
    TTempDir dir;
    const std::string local = dir.write("a", Pattern(10));
    tFileManage fm(fastOptions());
    // These names pass the client's own checks: the log shows interrupted transfers, not the
    // bad-name message. The refusal therefore comes from the gateway, and nothing lands outside
    // its directory.
    EXPECT_FALSE(fm.download(gw.host(), gw.filePort, "../state.json", dir.file("s")));
    EXPECT_FALSE(fm.upload(gw.host(), gw.filePort, "../escaped.bin", local));
    EXPECT_FALSE(fm.upload(gw.host(), gw.filePort, "backup/../../escaped.bin", local));
    EXPECT_FALSE(FileExists(gw.stateDir + "/escaped.bin"));
    EXPECT_FALSE(FileExists(dir.file("s")));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"读取中断", "上传中断", "上传中断"}));
}

TEST_F(GatewayLink, ListingLongerThan255EntriesWrapsTheCountByte) {
    std::vector<std::string> names;
    // 300 entries exceed what one byte can count, so the listing must page past 255.
    for (int i = 0; i < 300; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, "file_%03d.txt", i);
        names.push_back(n);
        std::ofstream(gw.filesDir() + "/backup/" + n) << "x";
    }
    names.push_back("说明.txt");
    std::ofstream(gw.filesDir() + "/backup/说明.txt") << "x";
    tFileManage fm(fastOptions());
    // The preset "stale" entry must be gone afterwards, so listDirectory replaces the list rather
    // than appending to it. The listing goes to the command port, not the file port.
    TStrings list{"stale"};
    ASSERT_TRUE(fm.listDirectory(gw.host(), gw.cmdPort, "/backup", list));
    EXPECT_EQ(list, names);
    EXPECT_TRUE(log.Lines().empty());
    // 19 names of 13 bytes fit a reply; the 15th request asks from entry 266, byte 0x0A.
    EXPECT_FALSE(
        gw.waitForLog("05 09 0A 2F 62 61 63 6B 75 70 00 CA | list /backup from 266", 1000).empty());
}

TEST(GatewayFailures, SilentListingFailsAfterTwoAttempts) {
    TGatewayProcess gw({"--fail", "silent"});
    ASSERT_TRUE(gw.started());
    TCapturingLog log;
    TLogScope scope(&log);
    TFileManageOptions o;
    // A 100 ms reply wait keeps the two unanswered attempts short.
    o.replyWaitMs = 100;
    tFileManage fm(o);
    TStrings list;
    EXPECT_FALSE(fm.listDirectory(gw.host(), gw.cmdPort, "/backup", list));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"获取目录失败"});
    // Two requests went out.
    EXPECT_FALSE(gw.waitForLog("list /backup", 1000).empty());
    size_t requests = 0;
    for (const auto& l : gw.lines())
        requests += l.find("list /backup") != std::string::npos;
    EXPECT_EQ(requests, 2u);
}

TEST(GatewayFailures, PeerClosingMidTransferFailsAndStoresNothing) {
    // The gateway drops the connection after 460 bytes, which is two of the 230-byte blocks that
    // the upload progress cases imply. The 1 MiB transfers in both directions are therefore cut
    // short.
    TGatewayProcess gw({"--fail", "close-mid", "--close-after", "460"});
    ASSERT_TRUE(gw.started());
    TCapturingLog log;
    TLogScope scope(&log);
    TTempDir dir;
    const std::string bytes = Pattern(1 << 20);
    const std::string local = dir.write("big", bytes);
    std::ofstream(gw.filesDir() + "/backup/big.bin", std::ios::binary) << bytes;
    TFileManageOptions o;
    o.downloadIdleMs = 300;
    tFileManage fm(o);
    std::vector<bool> gauge;
    fm.onGauge = [&](bool shown) { gauge.push_back(shown); };

    EXPECT_FALSE(fm.upload(gw.host(), gw.filePort, "backup/up.bin", local));
    // The gauge is hidden even when the upload fails.
    EXPECT_EQ(gauge, (std::vector<bool>{true, false}));
    EXPECT_FALSE(gw.waitForLog("closed after 460 bytes", 2000).empty());
    EXPECT_FALSE(FileExists(gw.filesDir() + "/backup/up.bin"));

    const std::string target = dir.write("target", "old");
    // A download cut off mid-way must leave the existing target untouched.
    EXPECT_FALSE(fm.download(gw.host(), gw.filePort, "backup/big.bin", target));
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"上传中断", "读取中断"}));
}

TEST_F(GatewayLink, CancelledUploadIsDroppedByTheGateway) {
    TTempDir dir;
    const std::string local = dir.write("big", Pattern(1 << 20));
    tFileManage fm;
    std::atomic<bool> cancel{false};
    // tFileManage reads the flag through this pointer. Setting it from the progress callback, once
    // 10 percent is reported, cancels the upload part-way through.
    fm.cancel = &cancel;
    fm.onProgress = [&](int p) {
        if (p >= 10) cancel = true;
    };
    EXPECT_FALSE(fm.upload(gw.host(), gw.filePort, "backup/c.bin", local));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"上传已取消"});
    // The gateway sees the cancelled upload as a lost connection and keeps nothing of it.
    EXPECT_FALSE(gw.waitForLog("down backup/c.bin: connection lost", 2000).empty());
    EXPECT_FALSE(FileExists(gw.filesDir() + "/backup/c.bin"));
}

TEST_F(GatewayLink, SurvivesGarbageEarlyClosesAndIdleClients) {
    auto open = [](uint16_t port) { return net::ConnectTcp("127.0.0.1", port, 500); };
    // The idle sockets stay in this vector until the end of the test, so they are still open when
    // the final checks run.
    std::vector<net::TSocket> idle;
    idle.push_back(open(gw.cmdPort));  // never sends, never closes
    idle.push_back(open(gw.filePort)); // never sends, never closes
    auto half = open(gw.filePort);     // half a command, then never more
    net::SendAll(half.fd(), "down backup/ha", 500);
    idle.push_back(std::move(half));
    // 70000 bytes of noise go to both ports, and each socket is then reset without any orderly
    // exchange.
    const std::string noise = Pattern(70000);
    for (uint16_t port : {gw.cmdPort, gw.filePort}) {
        auto s = open(port);
        ASSERT_TRUE(s.isOpen());
        net::SendAll(s.fd(), noise, 500);
        s.reset(); // closes early, abruptly
    }
    {
        auto s = open(gw.filePort);
        net::SendAll(s.fd(), "read backup/nothing", 500); // closes before the "$"
    }
    {
        auto s = open(gw.cmdPort); // a client that never reads its replies
        std::string many;
        // 4000 eight-byte requests make 32000 bytes whose replies this client never reads, so they
        // pile up on the gateway side.
        for (int i = 0; i < 4000; ++i)
            many += kClockRead;
        net::SendAll(s.fd(), many, 500);
        idle.push_back(std::move(s));
    }
    // After all of this, a normal command and a normal upload must still succeed.
    tTcpCmd cmd;
    EXPECT_EQ(cmd.execute(gw.host(), gw.cmdPort, kClockRead, 500).size(), 15u);
    TTempDir dir;
    tFileManage fm;
    EXPECT_TRUE(fm.upload(gw.host(), gw.filePort, "backup/after.bin", dir.write("a", "after")));
    EXPECT_FALSE(gw.waitForLog("down backup/after.bin: 5 bytes stored", 2000).empty());
}

TEST(GatewayFailures, NeverClosingClientsCannotLockOthersOut) {
    // With room for only four connections, eight idle clients must cause the gateway to drop some
    // ("to make room") rather than refuse a new client.
    TGatewayProcess gw({"--max-connections", "4"});
    ASSERT_TRUE(gw.started());
    std::vector<net::TSocket> idle;
    for (int i = 0; i < 8; ++i)
        idle.push_back(net::ConnectTcp("127.0.0.1", gw.cmdPort, 500));
    ASSERT_FALSE(gw.waitForLog("to make room", 2000).empty());
    tTcpCmd cmd;
    EXPECT_EQ(cmd.execute(gw.host(), gw.cmdPort, kClockRead, 500).size(), 15u);
}

TEST_F(GatewayLink, DirectFramesChangeTheGatewayState) {
    tTcpCmd cmd;
    // Each request must produce exactly the listed reply bytes. One request expects no reply at
    // all, which execute shows as an empty string. The frames run in order because later ones
    // depend on state set by earlier ones.
    const std::pair<const char*, const char*> exchanges[] = {
        {"FE 00 10 05 02 00 04 04 03 02 01 CA", "FE 00 10 05 02 00 01 00 CA"},
        {"FE 00 90 05 02 00 00 CA", "FE 00 90 05 02 00 04 01 02 03 04 CA"},
        {"FE 00 90 07 01 00 00 CA", "FE 00 90 07 01 00 04 00 00 00 00 CA"},
        {"FE 0E 10 FE 0A 01 0E 00 05 00 03 FE 00 0C 02 01 00 00 00 00 00 CA",
         "FE 0E 10 FE 0A 01 01 00 CA"},
        {"FE 0E 10 FE 0A 01 0E 0E FE 00 05 FE 10 00 03 01 00 00 00 00 00 CA",
         "FE 0E 10 FE 0A 01 01 00 CA"},
        {"FE 0E 10 FE 0A FE 04 00 FF FF FF CA", "FE 0E 10 FE 0A FE 01 00 CA"},
        {"FE 20 10 00 02 00 01 00 CA", "FE 20 10 00 02 00 01 00 CA"},
        {"FE 10 10 01 2C 00 01 01 CA", "FE 10 10 01 2C 00 01 00 CA"},
        {"FE 0E 10 FE FF 0E 07 E8 07 02 1F 0E 07 09 CA", "FE 0E 10 FE FF 0E 01 01 CA"},
        {"FE 77 77 00 00 00 00 CA", ""},
        {"FE 0E 10 FE FF 0E 07 E8 07 03 05 0E 07 09 CA", "FE 0E 10 FE FF 0E 01 00 CA"},
    };
    for (const auto& [request, reply] : exchanges) {
        SCOPED_TRACE(request);
        EXPECT_EQ(BytesToHex(cmd.execute(gw.host(), gw.cmdPort, Hex(request), 300)), reply);
    }
    // The clock runs on from the time it was set.
    EXPECT_EQ(BytesToHex(cmd.execute(gw.host(), gw.cmdPort, kClockRead, 300).substr(0, 12)),
              "FE 0E 90 FE FF 0E 07 E8 07 03 05 0E");
    // A second run of the gateway with the "state" command prints the state saved in the same
    // directory. This shows that the frames above were persisted, including a binding they removed
    // and a clock offset that is no longer zero.
    const auto state = RunProgram("vesk-gateway", {"--state", gw.stateDir, "state"});
    EXPECT_EQ(state.exitCode, 0);
    EXPECT_NE(state.out.find("state port 5,2 = 1,2,3,4"), std::string::npos) << state.out;
    EXPECT_NE(state.out.find("state binding 0EFE0005"), std::string::npos) << state.out;
    EXPECT_EQ(state.out.find("state binding 00050003"), std::string::npos) << state.out;
    EXPECT_NE(state.out.find("state timer 2 off"), std::string::npos) << state.out;
    EXPECT_EQ(state.out.find("state clock offset 0 s"), std::string::npos) << state.out;
}

TEST_F(GatewayLink, ClearingAPanelKeyLeavesTheVirtualKeyOfTheSameNumber) {
    tTcpCmd cmd;
    const char* requests[] = {
        "FE 0E 10 FE 0A 01 0E 00 00 00 05 FE 00 0C 02 01 00 00 00 00 00 CA",
        "FE 0E 10 FE 0A 01 0E 0E FE 00 05 FE 10 00 03 01 00 00 00 00 00 CA",
        "FE 0E 10 FE 0A FE 04 00 00 00 05 CA",
    };
    // Every reply must be 26 characters of hex: nine bytes written as two digits each, plus eight
    // separating spaces.
    for (const char* request : requests)
        EXPECT_EQ(BytesToHex(cmd.execute(gw.host(), gw.cmdPort, Hex(request), 300)).size(), 26u)
            << request;
    // The gateway must log that exactly one binding was removed. The state dump then shows that
    // the binding with the same key number in the other group survived.
    EXPECT_FALSE(gw.waitForLog("clear binding 00000005, 1 removed", 2000).empty());
    const auto state = RunProgram("vesk-gateway", {"--state", gw.stateDir, "state"});
    EXPECT_NE(state.out.find("state binding 0EFE0005"), std::string::npos) << state.out;
    EXPECT_EQ(state.out.find("state binding 00000005"), std::string::npos) << state.out;
}

TEST_F(GatewayLink, KeyReportsReachThePollingClient) {
    std::vector<std::string> keys;
    int disconnects = 0;
    tVeskProtocol rx;
    // Frames that fail the header checks, or carry fewer than two payload bytes, are ignored; the
    // rest record the panel number and the second payload byte as "panel/key".
    rx.onFrame = [&](tVeskProtocol&, uint8_t, uint8_t command, uint8_t panel, uint8_t al,
                     uint8_t sub, const std::string& payload) {
        if (command == 0x91 && al == 0 && sub == 0 && payload.size() >= 2)
            keys.push_back(std::to_string(panel) + "/" +
                           std::to_string(static_cast<uint8_t>(payload[1])));
    };
    // The watcher feeds every received chunk to the frame parser. The second client has no data
    // handler, and only its disconnect callback is counted.
    tTcpClient watcher(
        {}, [&](const std::string& b) { rx.feed(b); }, [&] { ++disconnects; });
    tTcpClient stopped({}, {}, [&] { ++disconnects; });
    ASSERT_TRUE(watcher.connectTo(gw.host(), gw.cmdPort));
    ASSERT_TRUE(stopped.connectTo(gw.host(), gw.cmdPort));
    // The gateway may not have accepted both yet: press until it reports two.
    bool delivered = false;
    // The test presses again and again, up to 50 times, until the gateway logs that it delivered
    // to two connections. Only then is the test sure both clients were accepted.
    for (int i = 0; i < 50 && !delivered; ++i) {
        const size_t before = gw.lineCount();
        gw.command("press 3 5");
        delivered = !gw.waitForLog("to 2 connection(s)", 100, before).empty();
    }
    ASSERT_TRUE(delivered);
    // Received data only reaches the callbacks when Poll is called.
    for (int i = 0; i < 100 && keys.empty(); ++i) {
        watcher.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), "3/5");
    // The client stopped here does not count as a disconnect. Only the watcher losing the stopped
    // gateway does, so the total must be exactly 1.
    stopped.stop();
    gw.stop();
    for (int i = 0; i < 100 && watcher.polling(); ++i) {
        watcher.Poll();
        stopped.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    watcher.Poll();
    EXPECT_FALSE(watcher.polling());
    EXPECT_EQ(disconnects, 1);
}

TEST_F(GatewayLink, UdpSearchAndSetip) {
    net::TSocket u(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(gw.udpPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Sends one datagram and waits up to 300 ms for an answer; an empty string means no reply
    // came.
    auto ask = [&](const std::string& text) {
        ::sendto(u.fd(), text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::string reply;
        net::ReadAvailable(u.fd(), reply, 300);
        return reply;
    };
    EXPECT_EQ(ask("search all"), "name=127.0.0.1");
    // setip succeeds when its first address is the gateway's own, with or without a trailing "on".
    // A different first address, or a malformed mask, gets no reply at all.
    EXPECT_EQ(ask("setip 127.0.0.1 10.0.0.5 255.255.255.0 10.0.0.1 10.0.0.1"), "success!");
    EXPECT_EQ(ask("setip 127.0.0.1 10.0.0.6 255.255.255.0 10.0.0.1 10.0.0.1 on"), "success!");
    EXPECT_EQ(ask("setip 10.9.9.9 10.0.0.5 255.255.255.0 10.0.0.1 10.0.0.1"), "");
    EXPECT_EQ(ask("setip 127.0.0.1 10.0.0.5 bad 10.0.0.1 10.0.0.1"), "");
}

TEST(GatewayState, ValuesOutOfRangeAreDroppedWithALogLine) {
    struct TCase {
        const char* state;
        std::vector<const char*> lines;
    };
    // Each case writes a state file and starts the gateway on it. Every expected line must appear
    // in its output: int64 and uint64 maxima and 1e300 are out of range for the clock offset and
    // are reset. Entries with bad keys or wrong-shaped values are dropped one by one. A file that
    // is not JSON is ignored as a whole.
    const TCase cases[] = {
        {R"({"clockOffset": 9223372036854775807,
             "portValues": {"99999999999": [0, 0, 0, 0], "258": [1, 2], "259": [1, 2, 3, 4]},
             "timerStates": {"1": 300, "2": true}})",
         {"state: clock offset 9223372036854775807 s out of range, reset",
          "state: portValues 99999999999 out of range, dropped",
          "state: portValues 258 value dropped", "state: timerStates 1 value dropped"}},
        {R"({"clockOffset": 1e300, "bindings": {"-1": "00", "7": "zz"}})",
         {"state: clock offset 1e+300 s out of range, reset", "state: bindings -1 out of range",
          "state: bindings 7 value dropped"}},
        {R"({"clockOffset": 18446744073709551615})",
         {"state: clock offset 18446744073709551615 s out of range, reset"}},
        {"not json", {"state: file unreadable, starting afresh"}},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        dir.write("state.json", c.state);
        // Port 0 picks free ports, and --exit-on-eof makes this run end once its input ends, so
        // RunProgram can collect the output of a gateway that only loaded its state.
        const auto r =
            RunProgram("vesk-gateway",
                       {"--bind", "127.0.0.1", "--cmd-port", "0", "--file-port", "0", "--udp-port",
                        "0", "--control-port", "-1", "--state", dir.path, "--exit-on-eof"});
        for (const char* line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
        // The valid entry is not reported (a bare "259 " can be part of a port number).
        EXPECT_EQ(r.out.find("portValues 259"), std::string::npos) << r.out;
    }
}

TEST_F(GatewayLink, CommandLineToolsEndToEnd) {
    TTempDir dir;
    const std::string bytes = Pattern(1000);
    const std::string local = dir.write("a.txt", bytes);
    const std::string h = gw.host(), cp = std::to_string(gw.cmdPort),
                      fp = std::to_string(gw.filePort);

    // The hex may be given without spaces; the output prints the reply with spaces, and rfind at
    // position 0 checks that it starts with the fixed prefix.
    auto r = RunVesk({"send", "--host", h, "--cmd-port", cp, "FE0E90FEFF0E00CA"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("FE 0E 90 FE FF 0E 07 ", 0), 0u) << r.out;

    r = RunVesk({"upload", "--host", h, "--file-port", fp, "--remote", "backup/a.txt", local});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "上传完毕\n");
    EXPECT_EQ(ReadFile(gw.filesDir() + "/backup/a.txt"), bytes);

    // A fetched file is the user's like any other: the umask sets its permissions.
    const mode_t umaskBefore = ::umask(077);
    r = RunVesk(
        {"fetch", "--host", h, "--file-port", fp, "--remote", "backup/a.txt", dir.file("b.txt")});
    ::umask(umaskBefore);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "读取完毕\n");
    EXPECT_EQ(ReadFile(dir.file("b.txt")), bytes);
    struct stat st;
    ASSERT_EQ(::stat(dir.file("b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Names from the gateway are shown, never obeyed by the terminal.
    std::ofstream(gw.filesDir() + "/backup/e\x1b[31mx\ny") << "x";
    r = RunVesk({"ls", "--host", h, "--cmd-port", cp});
    EXPECT_EQ(r.exitCode, 0);
    // The control character and the newline in the name must be printed as \x escapes. The listing
    // with no path given shows the backup directory's entries.
    EXPECT_EQ(r.out, "a.txt\ne\\x1B[31mx\\x0Ay\n");

    r = RunVesk({"ping", "--host", h});
    EXPECT_EQ(r.exitCode, 0);

    // Failures: exit 1 with the log line.
    r = RunVesk(
        {"fetch", "--host", h, "--file-port", fp, "--remote", "backup/none", dir.file("n")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "读取文件为空\n");
    r = RunVesk({"upload", "--host", h, "--file-port", fp, "--remote", "x", dir.file("none")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "文件不存在!\n");
    // An odd number of hex digits is a malformed frame, so the command exits with 1.
    r = RunVesk({"send", "--host", h, "--cmd-port", cp, "FE 0E 9"});
    EXPECT_EQ(r.exitCode, 1);
    // A gateway that takes the frame and says nothing: the line says so.
    gw.setFail("silent");
    r = RunVesk({"send", "--host", h, "--cmd-port", cp, "FE0E90FEFF0E00CA"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "未收到应答\n");
    r = RunVesk({"port", "read", "--host", h, "--cmd-port", cp, "--device", "5", "--port", "2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "未收到应答\n");
}
