/*
 * End-to-end tests of the vesk command line that need no gateway. They cover the catalogue
 * listing, the version line, where --catalogue may be placed, and a walk of the completion tree
 * checking that every network command accepts the shared connection options. Each test runs the
 * built vesk binary through RunVesk and checks its exit code and combined output.
 */
#include "gateway_process.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace vesk::test;

TEST(CliCatalogue, ListsTheBundledModelsAndTypes) {
    TRunResult r = RunVesk({"catalogue"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    for (const char* want : {"HX300R", "name=场景", "name=定时", "name=编组", "key=1-4,7"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want;

    TRunResult gbk = RunVesk({"catalogue", "--catalogue", VESK_FIXTURES "/catalogue-gbk"});
    EXPECT_EQ(gbk.exitCode, 0) << gbk.out;

    // A catalogue directory that does not exist must end the command with exit code 1.
    TRunResult missing = RunVesk({"catalogue", "--catalogue", "/nonexistent-vesk"});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST(CliVersion, PrintsTheVersion) {
    TRunResult r = RunVesk({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // rfind at position 0 checks that the output starts with "vesk ".
    EXPECT_EQ(r.out.rfind("vesk ", 0), 0u) << r.out;
}

TEST(CliOptions, CatalogueWorksBeforeAndAfterTheCommand) {
    const std::string dir = VESK_FIXTURES "/catalogue-gbk";
    TRunResult after = RunVesk({"catalogue", "--catalogue", dir});
    TRunResult before = RunVesk({"--catalogue", dir, "catalogue"});
    EXPECT_EQ(before.exitCode, 0) << before.out;
    // The option must give identical output whether it comes before or after the command.
    EXPECT_EQ(before.out, after.out);
    EXPECT_EQ(RunVesk({"--catalogue", "/nonexistent-vesk", "catalogue"}).exitCode, 1);
}

namespace {
// Asks the hidden __complete command for the words that may follow path, one per line.
std::vector<std::string> Words(const std::vector<std::string>& path) {
    std::vector<std::string> args{"__complete"};
    args.insert(args.end(), path.begin(), path.end());
    std::vector<std::string> words;
    std::istringstream in(RunVesk(args).out);
    for (std::string w; std::getline(in, w);)
        words.push_back(w);
    return words;
}
bool Has(const std::vector<std::string>& words, const std::string& w) {
    return std::find(words.begin(), words.end(), w) != words.end();
}
} // namespace

// One command line prefix ("--host H --cmd-port P --file-port P --udp-port P") serves every
// command that talks to a gateway.
TEST(CliOptions, EveryNetworkCommandTakesAllThreePorts) {
    // Depth-first walk of the completion tree, starting from the empty path, whose completions are
    // the top-level commands.
    std::vector<std::vector<std::string>> pending{{}};
    int networkCommands = 0;
    while (!pending.empty()) {
        std::vector<std::string> path = pending.back();
        pending.pop_back();
        std::vector<std::string> words = Words(path);
        bool leaf = true;
        for (const std::string& w : words)
            if (w.rfind("--", 0) != 0) {
                leaf = false;
                std::vector<std::string> sub = path;
                sub.push_back(w);
                pending.push_back(sub);
            }
        std::string name;
        for (const std::string& p : path)
            name += p + " ";
        // These take --host only to pick a gateway of the project file.
        const bool offline = name == "check " || name == "compile " || name == "print " ||
                             name.rfind("csv ", 0) == 0;
        // Only leaves that offer --host and are not offline commands are counted and checked.
        if (!leaf || offline || !Has(words, "--host")) continue;
        ++networkCommands;
        for (const char* port : {"--cmd-port", "--file-port", "--udp-port", "--catalogue"})
            EXPECT_TRUE(Has(words, port)) << name << "lacks " << port;
    }
    // The walk reaches the commands (keys, scene, timer, port, download, diff, clock ...).
    EXPECT_GT(networkCommands, 20);
    // Checks one known leaf directly, so it is covered even if the walk itself finds nothing.
    EXPECT_TRUE(Has(Words({"keys", "set"}), "--file-port"));
}
