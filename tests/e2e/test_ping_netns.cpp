// The probe's three ways (ICMP socket, raw socket, the ping tool) for root and for an
// ordinary user, inside a network namespace of the test's own: a veth pair gives an
// address that answers and one that never does.
#include "gateway_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

int Shell(const std::string& script) {
    const pid_t pid = vesk::test::detail::Spawn("/bin/sh", {"-c", script}, -1, 2);
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(PingNetns, AnswersAndSilenceForRootAndAnOrdinaryUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to create a network namespace";
    const std::string setup =
        "unshare -n sh -c 'ip link set lo up && ip link add v0 type veth peer name v1 && "
        "ip addr add 10.9.0.1/24 dev v0 && ip link set v0 up && ip link set v1 up && ";
    if (Shell(setup + "true' 2>/dev/null") != 0)
        GTEST_SKIP() << "network namespaces or veth are not available here";
    const std::string vesk = vesk::test::BinPath("vesk");
    const std::string asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    struct TCase {
        const char* range; // who may open ICMP sockets
        bool nobody;
    };
    const TCase cases[] = {
        {"1 0", false}, {"1 0", true}, {"0 2147483647", false}, {"0 2147483647", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.range) + (c.nobody ? " nobody" : " root"));
        const std::string run = std::string(c.nobody ? asNobody : "") + vesk + " ping --host ";
        const std::string script = setup + "sysctl -qw net.ipv4.ping_group_range=\"" + c.range +
                                   "\" && " + run + "10.9.0.1 >/dev/null && ! " + run +
                                   "10.9.0.2 >/dev/null' >/dev/null";
        EXPECT_EQ(Shell(script), 0);
    }
}
