#include "gateway_process.hpp"

#include <gtest/gtest.h>

using namespace vesk::test;

TEST(CliCatalogue, ListsTheBundledModelsAndTypes) {
    TRunResult r = RunVesk({"catalogue"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char* want : {"HX300R", "name=场景", "name=定时", "name=编组", "key=1-4,7"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want;

    TRunResult gbk = RunVesk({"catalogue", "--catalogue", VESK_FIXTURES "/catalogue-gbk"});
    EXPECT_EQ(gbk.exitCode, 0) << gbk.out;

    TRunResult missing = RunVesk({"catalogue", "--catalogue", "/nonexistent-vesk"});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST(CliVersion, PrintsTheVersion) {
    TRunResult r = RunVesk({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("vesk ", 0), 0u) << r.out;
}
