// vesk-editor --screenshot runs unattended: an error that would open a message box goes
// to standard error and the exit code instead of waiting for a click.
#include "../e2e/gateway_process.hpp"

#include "common/paths.hpp"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

TEST(Screenshot, AnErrorAtStartGoesToStderrNotToAMessageBox) {
    char tmpl[] = "/tmp/vesk-shot-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string bad = JoinPath(dir, "bad.xml");
    ASSERT_TRUE(WriteFileBytes(bad, "<vesk><devName>", nullptr));
    const std::string png = JoinPath(dir, "shot.png");
    // The limit only catches a run that waits for a click; a finished run takes a second.
    const TRunResult r = RunBounded("vesk-editor", {"--screenshot", png, "--open", bad}, 60000);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.out.find("错误: "), std::string::npos) << r.out;
    EXPECT_TRUE(FileExists(png));
    DeleteDirTree(dir);
}
