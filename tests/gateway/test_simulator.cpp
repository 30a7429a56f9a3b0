// The gateway runs its installation in its own clock: the tests move that clock by hand,
// nothing sleeps.
#include "comm/vesk_protocol.hpp"
#include "common/paths.hpp"
#include "gateway/gateway_state.hpp"
#include "project/zip_archive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::gw {
namespace {

// Joins the action objects with commas inside a scene document of the same shape as the downloaded
// ones.
std::string Scene(const std::vector<std::string>& actions) {
    std::string s = "{\"type\":\"scene\",\"describe\":\"create by system\",\"action\":[";
    for (size_t i = 0; i < actions.size(); ++i)
        s += (i ? "," : "") + actions[i];
    return s + "]}";
}

// `delay` is written as a bare number in tenths of a second: 5 is 0.5 s, and 10 is 1 s.
std::string Act(const std::string& obj, const std::string& val, int delay) {
    return "{\"obj\":\"" + obj + "\",\"val\":\"" + val + "\",\"delay\":" + std::to_string(delay) +
           "}";
}

// A gateway state with its own folder, a hand-moved clock and an installed archive.
struct TRig {
    // Milliseconds of the source the gateway's clock reads through the lambda below. A test raises
    // it by hand to move a running clock.
    int64_t steady = 1000;
    std::string dir;
    std::unique_ptr<TGatewayState> gw;
    // One command session shared by every frame of the rig.
    TCmdSession session;

    // The steps run in order: the files are written into objs, the gateway is created, and its
    // clock is stopped with rate 0 and set to Monday 07:29:00. Only then is the archive zipped and
    // announced with `fileStored`. From there on, only `clock step`, `clock set` or a nonzero rate
    // moves the simulated time.
    explicit TRig(const std::map<std::string, std::string>& files = {}) {
        char pattern[] = "/tmp/vesk-sim-XXXXXX";
        dir = ::mkdtemp(pattern) ? pattern : "";
        const std::string objs = JoinPath(dir, "objs");
        EnsureDir(objs);
        EnsureDir(JoinPath(dir, "files"));
        for (const auto& [name, bytes] : files)
            WriteFileAtomic(JoinPath(objs, name), bytes, nullptr);
        gw = std::make_unique<TGatewayState>(JoinPath(dir, "files"), JoinPath(dir, "state.json"),
                                             [this] { return steady; });
        command("clock run 0");
        command("clock set 2026-01-05 07:29:00"); // a Monday
        ZipDirectory(JoinPath(dir, "files/vesk.prj"), objs);
        gw->fileStored("vesk.prj", JoinPath(dir, "files/vesk.prj"));
    }
    ~TRig() { DeleteDirTree(dir); }

    // Splits the line on spaces and hands the words to the gateway's clock command, returning the
    // lines it answers.
    std::vector<std::string> command(const std::string& line) {
        TStrings words;
        SplitByChar(line, words, ' ');
        return gw->clockCommand(words);
    }
    void step(const std::string& d) { command("clock step " + d); }

    // Takes a spaced hex frame: byte 0 is the start, then object type, command, address high,
    // address low, sub-index and payload length, with the payload from byte 7. The trailing byte
    // is ignored. For example, "FE 00 10 05 02 00 04 …" writes four bytes to device 5 port 2. The
    // reply comes back as spaced hex.
    std::string frame(const std::string& hex) {
        std::string bytes;
        HexToBytes(hex, bytes);
        TFrame f;
        f.objectType = static_cast<uint8_t>(bytes[1]);
        f.command = static_cast<uint8_t>(bytes[2]);
        f.addressHigh = static_cast<uint8_t>(bytes[3]);
        f.addressLow = static_cast<uint8_t>(bytes[4]);
        f.subIndex = static_cast<uint8_t>(bytes[5]);
        f.payload = bytes.substr(7, static_cast<uint8_t>(bytes[6]));
        return BytesToHex(gw->handleFrame(f, session).reply);
    }
    // The payload a port read answers.
    std::string read(int device, int port) {
        // Command 0x90 with an empty payload reads device,port.
        const std::string reply =
            frame("FE 00 90 " + IntToHex(device, 2) + " " + IntToHex(port, 2) + " 00 00 CA");
        // In spaced hex each byte takes three characters, so offset 21 is byte 7, the first
        // payload byte. Eleven characters are exactly four bytes, such as "01 00 00 00".
        return reply.substr(21, 11);
    }
};

TEST(Simulator, PortWriteReadsBackWithOptionOneFirst) {
    TRig rig;
    // 开(1,0,0,0) travels as 00 00 00 01.
    EXPECT_EQ(rig.frame("FE 00 10 05 02 00 04 00 00 00 01 CA"), "FE 00 10 05 02 00 01 00 CA");
    // On the wire the bytes run from option 4 to option 1; a read lists option 1 first. So 00 00
    // 00 01 reads back as 01 00 00 00, and 04 03 02 01 as 01 02 03 04.
    EXPECT_EQ(rig.read(5, 2), "01 00 00 00");
    rig.frame("FE 00 10 05 02 00 04 04 03 02 01 CA");
    EXPECT_EQ(rig.read(5, 2), "01 02 03 04");
    EXPECT_EQ(rig.read(5, 3), "00 00 00 00");
}

TEST(Simulator, SceneActionsRunAfterTheirDelaysFromTheCall) {
    // Scene 2's file is broken: it is left out and the rest runs.
    TRig rig({{"s1.json", Scene({Act("FE000101", "01000000", 0), Act("FE000201", "B4020000", 0),
                                 Act("FE000302", "02000000", 5), Act("FE000301", "01000000", 10),
                                 Act("FE100003", "01000000", 10)})},
              {"s2.json", "{\"type\":\"scene\",\"act"},
              {"s3.json", Scene({Act("FE000303", "03000000", 5)})}});
    const auto described = rig.gw->describe();
    // `rfind(…, 0) == 0` is a starts-with test. Only s1 and s3 are counted, since the broken s2 is
    // not installed.
    EXPECT_EQ(described.back().rfind("installation 0 ports, 2 scenes", 0), 0u) << described.back();
    // Object type 0x10 with address 1 and payload 01 calls scene 1. The reply acknowledges with a
    // payload of 00.
    EXPECT_EQ(rig.frame("FE 10 10 00 01 00 01 01 CA"), "FE 10 10 00 01 00 01 00 CA");
    EXPECT_EQ(rig.read(1, 1), "01 00 00 00");
    // The value B4020000 is stored in the order it is written: option 1 is B4.
    EXPECT_EQ(rig.read(2, 1), "B4 02 00 00");
    EXPECT_EQ(rig.read(3, 2), "00 00 00 00");
    // Every delay counts from the call: 0.5 s and 1 s, not 0.5 s and 1.5 s.
    rig.step("499ms");
    EXPECT_EQ(rig.read(3, 2), "00 00 00 00");
    rig.step("1ms");
    EXPECT_EQ(rig.read(3, 2), "02 00 00 00");
    rig.step("499ms");
    EXPECT_EQ(rig.read(3, 1), "00 00 00 00");
    rig.step("1ms");
    EXPECT_EQ(rig.read(3, 1), "01 00 00 00");
    // Scene 3, called at 1 s, counts its own delay from there.
    rig.step("499ms");
    EXPECT_EQ(rig.read(3, 3), "00 00 00 00");
    rig.step("1ms");
    EXPECT_EQ(rig.read(3, 3), "03 00 00 00");
    // Built directly rather than from hex, to read the `what` text of the reply for the scene that
    // was left out.
    TFrame call2;
    call2.objectType = 0x10;
    call2.command = 0x10;
    call2.addressLow = 2;
    call2.payload = "\x01";
    EXPECT_EQ(rig.gw->handleFrame(call2, rig.session).what, "scene 2 action 1: not installed");
    // A running clock does the same: ten times as fast, 100 ms of the source is a second.
    rig.command("clock run 10");
    // Port 3,1 is cleared first, so the 01 read after 100 ms can only come from this new call of
    // scene 1. That call's 1 s action is 100 ms of `steady` at rate 10.
    rig.frame("FE 00 10 03 01 00 04 00 00 00 00 CA");
    rig.frame("FE 10 10 00 01 00 01 01 CA");
    rig.steady += 99;
    EXPECT_EQ(rig.read(3, 1), "00 00 00 00");
    rig.steady += 1;
    EXPECT_EQ(rig.read(3, 1), "01 00 00 00");
}

TEST(Simulator, ATimerFiresOnceWhenSteppedOverItsMinuteAndNotWhenOff) {
    const std::string timer =
        "{\"type\":\"timer\",\"timer\":[{\"year\":255,\"mon\":255,\"date\":255,\"day\":255,"
        "\"hour\":7,\"min\":30,\"obj\":\"FE100001\",\"data\":\"01000000\"}]}";
    // Scene 1 raises the dimmer by one each call, so the count of firings shows.
    TRig rig({{"t1.json", timer}, {"s1.json", Scene({Act("FE000201", "01000000", 0)})}});
    // Port 2,1 is cleared before each check, so a 01 afterwards means the timer fired and a 00
    // means it did not.
    rig.frame("FE 00 10 02 01 00 04 00 00 00 00 CA");
    // From 07:29:00, two minutes pass 07:30, the minute of the timer set to every day.
    rig.step("2m");
    EXPECT_EQ(rig.read(2, 1), "01 00 00 00");
    rig.frame("FE 00 10 02 01 00 04 00 00 00 00 CA");
    rig.step("10m");
    EXPECT_EQ(rig.read(2, 1), "00 00 00 00") << "fired twice";
    // The next day, switched off by its frame: nothing.
    EXPECT_EQ(rig.frame("FE 20 10 00 01 00 01 00 CA"), "FE 20 10 00 01 00 01 00 CA");
    // The clock is at about 07:41, so a day's step passes the next 07:30.
    rig.step("1d");
    EXPECT_EQ(rig.read(2, 1), "00 00 00 00");
    // On again, a day later it fires.
    rig.frame("FE 20 10 00 01 00 01 01 CA");
    rig.step("1d");
    EXPECT_EQ(rig.read(2, 1), "01 00 00 00");
    // Setting the clock past 07:30 jumps: no firing.
    rig.frame("FE 00 10 02 01 00 04 00 00 00 00 CA");
    // By now the clock is on 2026-01-07. A set moves it to the 9th, and a second set jumps over
    // 07:30 without stepping through it.
    rig.command("clock set 2026-01-09 07:29:59");
    rig.command("clock set 2026-01-09 07:31:00");
    EXPECT_EQ(rig.read(2, 1), "00 00 00 00");
}

TEST(Simulator, TimerFieldsMatchTheClockWithWildcards) {
    // Monday 2026-01-05; "every" is 255.
    const std::pair<const char*, bool> cases[] = {
        {"\"year\":2026,\"mon\":1,\"date\":5,\"day\":1", true},
        {"\"year\":255,\"mon\":255,\"date\":255,\"day\":1", true},
        {"\"year\":255,\"mon\":255,\"date\":255,\"day\":0", false},
        {"\"year\":2025,\"mon\":255,\"date\":255,\"day\":255", false},
        {"\"year\":255,\"mon\":2,\"date\":255,\"day\":255", false},
        {"\"year\":255,\"mon\":255,\"date\":6,\"day\":255", false},
    };
    for (const auto& [fields, fires] : cases) {
        SCOPED_TRACE(fields);
        // Each case has a rig and folder of its own, so nothing is left over from the previous
        // case.
        TRig rig(std::map<std::string, std::string>{
            {"t3.json", std::string("{\"type\":\"timer\",\"timer\":[{") + fields +
                            ",\"hour\":7,\"min\":30,\"obj\":\"FE000401\",\"data\":"
                            "\"05000000\"}]}"}});
        rig.step("1m30s");
        EXPECT_EQ(rig.read(4, 1), fires ? "05 00 00 00" : "00 00 00 00");
    }
}

TEST(Simulator, ASelfCallingSceneStopsAtTheDepthLimit) {
    // Scene 1 calls scene 2 and then itself, at once or after a second.
    for (const uint32_t delay : {0u, 10u}) {
        SCOPED_TRACE(delay);
        int64_t source = 0;
        TSimClock clock([&] { return source; }, 0);
        clock.run(0);
        std::vector<std::string> log;
        // Drives the simulator directly on its own clock, without a gateway. Log lines collect in
        // `log`.
        TSimulator sim(clock, [&](const std::string& l) { log.push_back(l); });
        TInstallation inst;
        // Each action is {object, value, delay in tenths}: scene 1 calls scene 2 at once, then
        // calls itself.
        inst.scenes[1] = {{0xFE100002, 0x01000000, 0}, {0xFE100001, 0x01000000, delay}};
        inst.scenes[2] = {{0xFE000101, 0x01000000, 0}};
        sim.install(inst);
        // Tracing makes every scene call write a log line, and those lines are what get counted
        // below.
        sim.setTrace(true);
        ASSERT_TRUE(sim.callScene(1, "t"));
        clock.step(60000);
        // `advance` runs what has come due after the step.
        sim.advance();
        size_t calls1 = 0, stops1 = 0;
        for (const auto& l : log) {
            calls1 += l.find("→ 场景1") != std::string::npos;
            stops1 += l.find("场景1 调用超过8层，停止") != std::string::npos;
        }
        // Scene 1 is entered exactly kMaxDepth times, and the depth-limit message appears once.
        // Afterwards no event is pending (`nextEventMs` of -1). Scene 2's value still reached
        // option 1 of port 1,1.
        EXPECT_EQ(calls1, static_cast<size_t>(TSimulator::kMaxDepth));
        EXPECT_EQ(stops1, 1u);
        EXPECT_EQ(sim.nextEventMs(), -1) << "something still waits";
        EXPECT_EQ(sim.port(0x0101)[0], 1);
    }
}

TEST(Simulator, KeyPressRunsItsBindingAndShowsTheFeedback) {
    // The key code holds the panel in its upper half and the key in its lower half: 000A0001 is
    // panel 10 key 1.
    const std::string keys =
        "{\"type\":\"key\",\"key\":["
        // panel 10 key 1: toggle 1,1, display on 10,1 following
        "{\"key\":\"000A0001\",\"obj\":\"FE000101\",\"mode\":1,\"fback\":\"FE000A01\",\"fbmode\":1}"
        ","
        // key 2: scene 1, display on 10,2 inverted
        "{\"key\":\"000A0002\",\"obj\":\"FE100001\",\"mode\":1,\"fback\":\"FE000A02\",\"fbmode\":"
        "128},"
        // key 3: dimmer 2,1 cycling, showing itself
        "{\"key\":\"000A0003\",\"obj\":\"FE000201\",\"mode\":6,\"fback\":\"FE000201\",\"fbmode\":1}"
        "]}";
    TRig rig({{"k1.json", keys}, {"s1.json", Scene({Act("FE000301", "01000000", 10)})}});
    // Mode 1 on a switch toggles it. The first press sets 1,1 to 1 and the second back to 0, and
    // feedback mode 1 copies each value to 10,1.
    ASSERT_TRUE(rig.gw->press(10, 1));
    EXPECT_EQ(rig.read(1, 1), "01 00 00 00");
    EXPECT_EQ(rig.read(10, 1), "01 00 00 00");
    rig.gw->press(10, 1);
    EXPECT_EQ(rig.read(1, 1), "00 00 00 00");
    EXPECT_EQ(rig.read(10, 1), "00 00 00 00");

    ASSERT_TRUE(rig.gw->press(10, 2));
    // Feedback mode 128 shows the inverse. The display reads 0 while scene 1's 1 s action on 3,1
    // is still pending.
    EXPECT_EQ(rig.read(10, 2), "00 00 00 00");
    EXPECT_EQ(rig.read(3, 1), "00 00 00 00");
    rig.step("1s");
    EXPECT_EQ(rig.read(3, 1), "01 00 00 00");

    rig.gw->press(10, 3);
    // Mode 6 on the dimmer cycles upward: each press adds 0x33, so 0x00 becomes 0x33 and then
    // 0x66.
    EXPECT_EQ(rig.read(2, 1), "33 00 00 00");
    rig.gw->press(10, 3);
    EXPECT_EQ(rig.read(2, 1), "66 00 00 00");

    // A key with no binding is reported as not handled.
    EXPECT_FALSE(rig.gw->press(10, 9));
    // A binding set by frame replaces the downloaded one: key 1 now switches 1,2 on.
    rig.frame("FE 0E 10 FE 0A 01 0E 00 0A 00 01 FE 00 01 02 02 00 00 00 00 00 CA");
    rig.gw->press(10, 1);
    EXPECT_EQ(rig.read(1, 2), "01 00 00 00");
}

TEST(Simulator, StateSurvivesARestart) {
    // An empty timer list still counts as one timer file, as the expected "1 timers" shows.
    TRig rig(std::map<std::string, std::string>{{"t1.json", "{\"type\":\"timer\",\"timer\":[]}"}});
    rig.frame("FE 00 10 05 02 00 04 04 03 02 01 CA");
    rig.frame("FE 20 10 00 01 00 01 00 CA");
    rig.gw->flush(); // what the server does within a fraction of a second
    // A second gateway state on the same folders. It knows only what `load` reads back from
    // state.json.
    TGatewayState again(JoinPath(rig.dir, "files"), JoinPath(rig.dir, "state.json"),
                        [&] { return rig.steady; });
    again.load();
    std::string all;
    for (const auto& l : again.describe())
        all += l + "\n";
    // Written on the wire as 04 03 02 01, the port is listed with option 1 first.
    EXPECT_NE(all.find("port 5,2 = 1,2,3,4"), std::string::npos) << all;
    EXPECT_NE(all.find("timer 1 off"), std::string::npos) << all;
    EXPECT_NE(all.find("installation 0 ports, 0 scenes, 1 timers"), std::string::npos) << all;
}

} // namespace
} // namespace vesk::gw
