// Reading the object files of a downloaded installation: what is understood is taken, a
// file that is not is reported and left out as a whole.
#include "common/paths.hpp"
#include "gateway/installation.hpp"
#include "project/zip_archive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vesk::gw {
namespace {

// A scene file written with CRLF line ends and tabs, as the reader must accept. The first action's
// delay of 20 is kept as 20 tenths, and the second action's object FE100002 is of the scene kind,
// as the second test checks.
const std::string kScene = "{\r\n\t\"type\":\"scene\",\r\n\t\"describe\":\"create by system\",\r\n"
                           "\t\"action\":[\r\n\t\t{\"obj\":\"FE000A03\",\"val\":\"01000000\","
                           "\"delay\":20},\r\n\t\t{\"obj\":\"FE100002\",\"val\":\"01000000\","
                           "\"delay\":0}\r\n\t]\r\n}\r\n";
// Year, month and date of 255 are read as kEvery, and day 1 is taken as written.
const std::string kTimer = "{\"type\":\"timer\",\"describe\":\"create by system\",\"timer\":["
                           "{\"year\":255,\"mon\":255,\"date\":255,\"day\":1,\"hour\":7,"
                           "\"min\":30,\"obj\":\"FE000A03\",\"data\":\"01000000\"}]}";
// The binding line is indented with a space after the tabs, and the array closes on a line of its
// own; the reader must still take it.
const std::string kKeys = "{\r\n\t\"type\":\"key\",\r\n\t\"key\":[\r\n\t\t {\"key\":\"00050003\","
                          "\"obj\":\"FE000C02\",\"mode\":1,\"fback\":\"00000000\",\"fbmode\":0}"
                          "\r\n]}\r\n";

// The file name picks what is read: the letter gives the kind and the digits the number, so
// "s7.json" fills scene 7 and "s65536.json" must fail. `what` only labels the trace.
struct TCase {
    const char* what;
    const char* name;
    std::string bytes;
    bool ok;
};

TEST(Installation, ObjectFilesAreReadStrictly) {
    const TCase cases[] = {
        {"scene", "s7.json", kScene, true},
        {"timer", "t2.json", kTimer, true},
        {"keys", "k1.json", kKeys, true},
        {"names with a GBK name and an empty line", "name.cvs",
         "FE000A01,\xBF\xCD\xCC\xFC,,,\r\n\r\nFE000A02,a,b,c,d,e\r\n", true},
        {"not JSON", "s1.json", "{\"type\":\"scene\",", false},
        {"a scene file that says timer", "s1.json", kTimer, false},
        {"obj of seven digits", "s1.json",
         "{\"type\":\"scene\",\"action\":[{\"obj\":\"FE00A03\",\"val\":\"01000000\",\"delay\":0}]}",
         false},
        {"negative delay", "s1.json",
         "{\"type\":\"scene\",\"action\":[{\"obj\":\"FE000A03\",\"val\":\"01000000\",\"delay\":-1}]"
         "}",
         false},
        {"delay as text", "s1.json",
         "{\"type\":\"scene\",\"action\":[{\"obj\":\"FE000A03\",\"val\":\"01000000\",\"delay\":"
         "\"1\"}]}",
         false},
        {"timer without minute", "t1.json",
         "{\"type\":\"timer\",\"timer\":[{\"year\":255,\"mon\":255,\"date\":255,\"day\":1,"
         "\"hour\":7,\"obj\":\"FE000A03\",\"data\":\"01000000\"}]}",
         false},
        {"key mode above a byte", "k1.json",
         "{\"type\":\"key\",\"key\":[{\"key\":\"00050003\",\"obj\":\"FE000C02\",\"mode\":256,"
         "\"fback\":\"00000000\",\"fbmode\":0}]}",
         false},
        {"names line without code", "name.cvs", "A,B,C,D\r\n", false},
        {"scene number past 16 bits", "s65536.json", kScene, false},
        {"not an object file", "readme.txt", "hello", false},
    };
    // Every case starts from a fresh installation that already holds an empty scene 99. After a
    // rejected file, exactly that one scene must remain and every other map must be empty. This
    // shows that a file with an error adds none of its good entries and clears nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TInstallation inst;
        inst.scenes[99] = {};
        std::string why;
        std::vector<std::string> notes;
        // On a mismatch, `why` is printed, so a wrongly rejected case shows its reason.
        EXPECT_EQ(ReadObjectFile(c.name, c.bytes, inst, why, notes), c.ok) << why;
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
            EXPECT_EQ(inst.scenes.size(), 1u);
            EXPECT_TRUE(inst.timers.empty() && inst.keys.empty() && inst.ports.empty());
        }
    }
}

TEST(Installation, FieldsComeThroughAsWritten) {
    TInstallation inst;
    std::string why;
    std::vector<std::string> notes;
    ASSERT_TRUE(ReadObjectFile("s7.json", kScene, inst, why, notes));
    ASSERT_TRUE(ReadObjectFile("t2.json", kTimer, inst, why, notes));
    ASSERT_TRUE(ReadObjectFile("k1.json", kKeys, inst, why, notes));
    // The GBK name must come out as the UTF-8 text checked below. The second line names device
    // 0x12C (300), which the one-byte device address of a frame cannot carry, so it must end up in
    // `notes` rather than in `ports`.
    ASSERT_TRUE(ReadObjectFile("name.cvs", "FE000A01,\xBF\xCD\xCC\xFC,,,\r\nFE0012C0C,x,,,\r\n",
                               inst, why, notes));
    ASSERT_EQ(inst.scenes[7].size(), 2u);
    EXPECT_EQ(inst.scenes[7][0].obj, 0xFE000A03u);
    EXPECT_EQ(inst.scenes[7][0].val, 0x01000000u);
    // The delay stays in tenths of a second: 20 means 2 s, and it is not converted on reading.
    EXPECT_EQ(inst.scenes[7][0].delayTenths, 20u);
    EXPECT_EQ(KindOf(inst.scenes[7][1].obj), TObjKind::Scene);
    ASSERT_EQ(inst.timers[2].size(), 1u);
    EXPECT_EQ(inst.timers[2][0].day, 1);
    EXPECT_EQ(inst.timers[2][0].hour, 7);
    EXPECT_EQ(inst.timers[2][0].min, 30);
    EXPECT_EQ(inst.timers[2][0].year, kEvery);
    ASSERT_EQ(inst.keys.size(), 1u);
    EXPECT_EQ(inst.keys[0].key, 0x00050003u);
    EXPECT_EQ(inst.keys[0].mode, 1);
    // Ports are keyed by device times 256 plus port, so FE000A01 gives 0x0A01. Entry 0 is the
    // first column after the code.
    EXPECT_EQ(inst.ports[0x0A01][0], "客厅");
    // Device 300 cannot be reached by a frame: its line is noted and left out.
    EXPECT_EQ(inst.ports.size(), 1u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("device 300"), std::string::npos);

    TKeyBinding back;
    // The binding must survive a round trip through its encoded form with its object unchanged.
    ASSERT_TRUE(DecodeBinding(EncodeBinding(inst.keys[0]), back));
    EXPECT_EQ(back.obj, 0xFE000C02u);
}

// A ZIP of three object files, one cut short. The broken s2 is logged and left out, while s1 and
// t2 are still installed.
TEST(Installation, ABrokenFileInTheArchiveIsReportedAndTheRestTaken) {
    char pattern[] = "/tmp/vesk-inst-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string objs = JoinPath(dir, "objs");
    ASSERT_TRUE(EnsureDir(objs));
    ASSERT_TRUE(WriteFileAtomic(JoinPath(objs, "s1.json"), kScene, nullptr));
    ASSERT_TRUE(WriteFileAtomic(JoinPath(objs, "s2.json"), "{\"type\":\"scene\",\"act", nullptr));
    ASSERT_TRUE(WriteFileAtomic(JoinPath(objs, "t2.json"), kTimer, nullptr));
    const std::string archive = JoinPath(dir, "vesk.prj");
    ASSERT_TRUE(ZipDirectory(archive, objs));

    std::vector<std::string> log;
    const TInstallation inst = ReadInstallationArchive(archive, log);
    EXPECT_EQ(inst.scenes.count(1), 1u);
    EXPECT_EQ(inst.scenes.count(2), 0u);
    EXPECT_EQ(inst.timers.count(2), 1u);
    std::string all;
    for (const auto& l : log)
        all += l + "\n";
    EXPECT_NE(all.find("s2.json: not JSON, skipped"), std::string::npos) << all;
    EXPECT_NE(all.find("s1.json: read"), std::string::npos) << all;

    log.clear();
    // The content starts with the two letters every ZIP file starts with but is not an archive.
    // The reader must still refuse it: it returns an empty installation, and the first log line
    // must say why.
    ASSERT_TRUE(WriteFileAtomic(archive, "PK not really", nullptr));
    EXPECT_TRUE(ReadInstallationArchive(archive, log).scenes.empty());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("not a ZIP archive"), std::string::npos);
    DeleteDirTree(dir);
}

} // namespace
} // namespace vesk::gw
