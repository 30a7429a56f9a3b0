// The corpus of project files: each saved file loads and saves to the same bytes.
#include "../../../bench/project_generator.hpp"
#include "common/paths.hpp"
#include "shell/vesk_app.hpp"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const std::string kCorpus = std::string(VESK_FIXTURES) + "/projects/";
const char* const kDate = "2020-01-01 00:00";

// Loads a project file into a freshly assembled program and returns what a save writes.
std::string Resave(const std::string& path, const std::string& name) {
    TVeskApp app(std::string(VESK_BIN) + "/");
    app.project.clock = [] { return std::string(kDate); };
    std::string reason;
    EXPECT_TRUE(app.project.TryLoadProject(path, reason)) << path << ": " << reason;
    return app.project.ProjectBytes(name);
}

} // namespace

TEST(ProjectCorpus, SavedFilesRoundTripByteForByte) {
    // sample: the shipped sample; gbk: Chinese names throughout; edge-cases: markup in
    // names, unknown models and types, a timer without object, timer 0, characters
    // outside the BMP, empty lists; empty: no data at all.
    for (const char* name : {"sample.xml", "gbk.xml", "edge-cases.xml", "empty.xml"}) {
        const auto bytes = ReadFileBytes(kCorpus + name);
        ASSERT_TRUE(bytes) << name;
        EXPECT_TRUE(Resave(kCorpus + name, name) == *bytes) << name;
    }
}

TEST(ProjectCorpus, GbkFileSavesAsItsSavedForm) {
    const auto saved = ReadFileBytes(kCorpus + "gbk.xml");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(Resave(kCorpus + "gbk-source.xml", "gbk.xml") == *saved);
}

TEST(ProjectCorpus, GeneratedLargeProjectSavesToAFixedPoint) {
    bench::TProjectShape shape;
    shape.gateways = 6;
    shape.devicesPerGateway = 16;
    shape.scenesPerGateway = 8;
    shape.timersPerGateway = 4;
    bench::TGeneratedProject generated(shape);
    const std::string once = Resave(generated.file, "large.xml");
    const std::string resaved = JoinPath(generated.dir, "large.xml");
    ASSERT_TRUE(WriteFileAtomic(resaved, once, nullptr));
    EXPECT_GT(once.size(), 200000u);
    EXPECT_TRUE(Resave(resaved, "large.xml") == once);
}
