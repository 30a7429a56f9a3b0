// Discovery, probe, import, compile and download, and "setip" across two network
// namespaces of the test's own, joined by a veth pair in 198.18.0.0/24: the gateway
// is found by a real broadcast to 255.255.255.255 on the default port. Nothing leaves
// the namespaces; a trap removes them on every exit path.
#include "gateway_process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using vesk::test::BinPath;

// Runs script with bash -c, its output going to the pipe; the parent closes its write end so that
// ReadAll sees end of file once the child exits, and exitCode keeps its default unless the child
// exited normally.
vesk::test::TRunResult Bash(const std::string& script) {
    vesk::test::TRunResult r;
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return r;
    const pid_t pid = vesk::test::detail::Spawn("/bin/bash", {"-c", script}, -1, p[1]);
    ::close(p[1]);
    r.out = vesk::test::detail::ReadAll(p[0]);
    ::close(p[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    return r;
}

// Makes the namespaces gw<pid> (the gateway, 198.18.0.2) and ed<pid> (the editor,
// 198.18.0.1), each with a default route through its end of the veth pair, runs body
// and removes everything on the way out.
std::string Scenario(const std::string& body) {
    // The process id goes into the namespace and interface names, so test processes running at the
    // same time don't collide.
    const std::string pid = std::to_string(::getpid());
    // set -u makes any unset variable an error, and GW starts empty, so cleanup skips the kill if
    // the gateway never started. Setup failures exit 90 for namespaces and veth, 91 for addresses,
    // links and routes, and 92 if the gateway is not ready after about 5 s (250 polls of 0.02 s).
    // inB runs a command in the editor namespace with a 20 s time-out.
    return "set -u\n"
           "A=vgw" +
           pid + "; B=ved" + pid +
           "; GW=\n"
           "cleanup() {\n"
           "  [ -n \"$GW\" ] && kill \"$GW\" 2>/dev/null && wait \"$GW\" 2>/dev/null\n"
           "  ip netns del \"$A\" 2>/dev/null; ip netns del \"$B\" 2>/dev/null\n"
           "  rm -rf \"$WORK\"\n"
           "}\n"
           "WORK=$(mktemp -d /tmp/vesk-netns-XXXXXX)\n"
           "trap cleanup EXIT INT TERM\n"
           "ip netns add \"$A\" && ip netns add \"$B\" || exit 90\n"
           "ip link add va" +
           pid + " netns \"$A\" type veth peer name vb" + pid +
           " netns \"$B\" || exit 90\n"
           "ip -n \"$A\" link set lo up && ip -n \"$B\" link set lo up || exit 91\n"
           "ip -n \"$A\" addr add 198.18.0.2/24 dev va" +
           pid +
           " || exit 91\n"
           "ip -n \"$B\" addr add 198.18.0.1/24 dev vb" +
           pid +
           " || exit 91\n"
           "ip -n \"$A\" link set va" +
           pid + " up && ip -n \"$B\" link set vb" + pid +
           " up || exit 91\n"
           "ip -n \"$A\" route add default dev va" +
           pid +
           " || exit 91\n"
           "ip -n \"$B\" route add default dev vb" +
           pid +
           " || exit 91\n"
           "inB() { timeout 20 ip netns exec \"$B\" \"$@\"; }\n"
           "ip netns exec \"$A\" " +
           BinPath("vesk-gateway") +
           " --bind 198.18.0.2 --state \"$WORK/gw\" --no-stdin > \"$WORK/gw.log\" 2>&1 &\n"
           "GW=$!\n"
           "for i in $(seq 1 250); do grep -q 'vesk-gateway ready' \"$WORK/gw.log\" 2>/dev/null "
           "&& break; sleep 0.02; done\n"
           "grep -q 'vesk-gateway ready' \"$WORK/gw.log\" || { cat \"$WORK/gw.log\"; exit 92; }\n" +
           body + "\n";
}

// Without root no namespace can be made. Otherwise a probe namespace and veth pair are created;
// the trap deletes the namespace on exit, and the command's output goes into why.
bool NetnsUsable(std::string& why) {
    if (::geteuid() != 0) {
        why = "needs root to create network namespaces";
        return false;
    }
    const std::string pid = std::to_string(::getpid());
    const auto r = Bash("N=vprobe" + pid +
                        "; trap 'ip netns del $N 2>/dev/null' EXIT; ip netns add $N && "
                        "ip -n $N link add x0 type veth peer name x1");
    if (r.exitCode != 0) {
        why = "ip netns or veth do not work here: " + r.out;
        return false;
    }
    return true;
}

} // namespace

TEST(DiscoveryNetns, FindImportDownloadAndSetIpByRealBroadcast) {
    std::string why;
    // The test is skipped, not failed, when this host can't make namespaces.
    if (!NetnsUsable(why)) GTEST_SKIP() << why;
    const std::string vesk = BinPath("vesk");
    // Each step prints a header and then its exit code as rc=, so one search below can check a
    // step's output together with its result.
    const std::string body = "echo '== discover'; inB " + vesk +
                             " discover; echo \"rc=$?\"\n"
                             "echo '== ping'; inB " +
                             vesk +
                             " ping --host 198.18.0.2; echo \"rc=$?\"\n"
                             "echo '== serial'; inB " +
                             vesk +
                             " serial --host 198.18.0.2; echo \"rc=$?\"\n"
                             "echo '== import'; inB " +
                             vesk +
                             " import \"$WORK/site.xml\" --host 198.18.0.2; "
                             "echo \"rc=$?\"\n"
                             "echo '== compile'; inB " +
                             vesk +
                             " compile \"$WORK/site.xml\" --host 198.18.0.2 "
                             ">/dev/null; echo \"rc=$?\"\n"
                             "echo '== download'; inB " +
                             vesk +
                             " download \"$WORK/site.xml\" --host 198.18.0.2; "
                             "echo \"rc=$?\"\n"
                             "cmp -s \"$WORK/objs/198.18.0.2.zip\" \"$WORK/gw/files/vesk.prj\" && "
                             "echo 'archive arrived'\n"
                             "echo '== setip'; inB " +
                             vesk +
                             " setip --host 198.18.0.2 --ip 198.18.0.50 "
                             "--mask 255.255.255.0 --gateway 198.18.0.254 --dhcp; echo \"rc=$?\"\n"
                             "echo '== setip elsewhere'; inB " +
                             vesk +
                             " setip --host 198.18.0.9 --ip 198.18.0.51 "
                             "--mask 255.255.255.0 --gateway 198.18.0.254; echo \"rc=$?\"\n"
                             "echo '== state'; ip netns exec \"$A\" " +
                             BinPath("vesk-gateway") + " state --state \"$WORK/gw\"\n";
    // The exit code is 0 only if setup succeeded and the last command, the gateway's state,
    // succeeded; failures of earlier steps show up only in their rc lines.
    const auto r = Bash(Scenario(body));
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string& out = r.out;
    auto has = [&out](const std::string& text) { return out.find(text) != std::string::npos; };
    EXPECT_TRUE(has("== discover\n198.18.0.2\n搜索主机结束。\nrc=0\n")) << out;
    EXPECT_TRUE(has("== ping\n198.18.0.2 在线\nrc=0\n")) << out;
    EXPECT_TRUE(has("设备1 - (八路继电器)")) << out;
    EXPECT_TRUE(has("设备9 - (未设别设备)\nrc=0\n")) << out;
    EXPECT_TRUE(has("未识别设备:设备9 - (未设别设备)")) << out;
    // Compile's output is sent to /dev/null, so import's last line is followed directly by the
    // compile header and its rc.
    EXPECT_TRUE(has("工程保存完毕！\nrc=0\n== compile\nrc=0\n")) << out;
    EXPECT_TRUE(has("上传完毕\n")) << out;
    EXPECT_TRUE(has("校验通过\n")) << out;
    // The download's rc is followed by cmp's line only if the local archive and the stored
    // vesk.prj are identical.
    EXPECT_TRUE(has("rc=0\narchive arrived\n")) << out;
    EXPECT_TRUE(has("== setip\n修改成功,等待主机重启！\nrc=0\n")) << out;
    EXPECT_TRUE(has("== setip elsewhere\n修改失败！\nrc=1\n")) << out;
    // The gateway's saved state shows the first setip's address, mask, gateway and DHCP setting.
    EXPECT_TRUE(has("network ip 198.18.0.50 mask 255.255.255.0 gateway 198.18.0.254 dhcp")) << out;
}
