/*
 * Tests that project files load and save correctly, driven through a TProjectRig that supplies the
 * app, the device editor, a scratch directory, and captured prompts and log lines. Most tests
 * write or save a file, load it into a fresh rig, and compare the rig's tree text, prompt messages
 * or log lines with what is expected. The cases cover the UTF-16 saved form and its exact bytes,
 * the encodings a file may declare, loads that fail without changing the editors, errors reported
 * with a line number, saves that fail and leave the old file in place, control characters, and the
 * project report. Populate builds the shared sample project.
 */
#include "editors/app_virtual.hpp"
#include "project/project_report.hpp"
#include "project/xml_text.hpp"
#include "test_project_support.hpp"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vesk;
using namespace vesk::testing;

namespace {

// Each fixture here holds the same small project in a different encoding, so
// ReadsTheDeclaredEncoding expects one tree from all of them.
const std::string kEncodings = std::string(VESK_FIXTURES) + "/project-encodings/";

// A project with the characters that need care in XML and in the encodings.
void Populate(TProjectRig& rig) {
    // The host name has &, <, > and a double quote, which a save must escape and a load must turn
    // back into the same text.
    rig.dev->AddHost("192.168.1.10", "HX300R", "主楼 & <东> \"A\"");
    // A host with the unknown model "GONE" and an empty name has to survive a round trip as well.
    rig.dev->AddHost("10.0.0.2", "GONE", "");
    rig.dev->AddDevice("192.168.1.10", 3, "", "RL4");
    rig.dev->AddDevice("192.168.1.10", 1, "调光 'x'", "DM2");
    // Ports are reached through device 3's tree node. Writing ports[3] relies on AddDevice having
    // given the RL4 device at least four ports.
    TTreeNode* d3 = rig.dev->FindDeviceNode(rig.dev->FindHostNode("192.168.1.10"), 3);
    auto& ports = d3->DataAs<TDevNodeData>()->ports;
    ports[0].name1 = "客厅";
    // The names below are only spaces, have spaces at both ends, contain a line break, or contain
    // separators and markup. Comparing the resaved bytes shows whether each of them comes back
    // unchanged.
    ports[0].name2 = "  ";
    ports[1].name3 = " 前后空格 ";
    ports[2].name4 = "两行\n文字";
    ports[3].name1 = "a,b;c<d>&e";
}

// Lists the entries of a directory without "." and "..". If the directory cannot be opened, the
// list is empty.
std::vector<std::string> DirNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    // Sorting makes the result independent of the order readdir happens to return.
    std::sort(names.begin(), names.end());
    return names;
}

// Reads ASCII out of UTF-16LE bytes. It skips the two-byte BOM and keeps the low byte of each code
// unit. For example, "\xFF\xFE<\0?\0" gives "<?". Non-ASCII characters come out garbled.
std::string Utf16Prefix(const std::string& bytes, size_t chars) {
    std::string out;
    // The loop stops after `chars` characters or when no full code unit is left, so an odd
    // trailing byte is ignored.
    for (size_t i = 2; i + 1 < bytes.size() && out.size() < chars; i += 2)
        out += bytes[i];
    return out;
}

} // namespace

TEST(ProjectFile, RoundTripGivesTheSameBytesInUtf16) {
    TProjectRig a;
    ASSERT_TRUE(a.app->SetProject(a.dir, "p"));
    Populate(a);
    ASSERT_TRUE(a.app->SaveProject(a.Path("p.xml")));
    auto first = ReadFileBytes(a.Path("p.xml"));
    ASSERT_TRUE(first);
    // FF FE is the UTF-16 little-endian byte order mark.
    EXPECT_EQ(first->substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(Utf16Prefix(*first, 38), "<?xml version=\"1.0\" encoding=\"UTF-16\"?");

    pugi::xml_document doc;
    // pugixml picks the encoding from the BOM here, so this check parses the file independently of
    // the app's own reader.
    ASSERT_TRUE(doc.load_buffer(first->data(), first->size()));
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "vesk");
    std::vector<std::string> attrs, sections;
    for (auto at : root.attributes())
        attrs.push_back(std::string(at.name()) + "=" + at.value());
    for (auto ch : root.children())
        sections.push_back(ch.name());
    // Attributes and sections are compared as ordered lists, so both their order and their exact
    // spelling are part of the file format.
    EXPECT_EQ(attrs, (std::vector<std::string>{"name=p.xml", "complierVersion=V2.0",
                                               "buildDate=" + kBuildDate}));
    EXPECT_EQ(sections,
              (std::vector<std::string>{"devName", "scene", "timer", "panel", "sence", "virtual"}));

    // A second rig with its own directory checks that loading depends only on the file, not on
    // state left in rig a.
    TProjectRig b;
    ASSERT_TRUE(b.app->SetProject(b.dir, "p"));
    ASSERT_TRUE(b.app->LoadProject(a.Path("p.xml")));
    EXPECT_EQ(b.TreeText(), a.TreeText());
    ASSERT_TRUE(b.app->SaveProject(b.Path("p.xml")));
    // Exact byte equality holds only because both rigs write the same buildDate.
    EXPECT_EQ(*ReadFileBytes(b.Path("p.xml")), *first);
}

// The first save after an open writes what the open wrote back, unless anything changed
// since: an edit, told to the project as a recorded or as a quiet change, is saved.
TEST(ProjectFile, AnEditAfterTheOpenIsInTheFirstSave) {
    TProjectRig a;
    ASSERT_TRUE(a.app->SetProject(a.dir, "p"));
    Populate(a);
    ASSERT_TRUE(a.app->SaveProject(a.Path("p.xml")));
    for (const bool recording : {true, false}) {
        SCOPED_TRACE(recording ? "recorded" : "quiet");
        TProjectRig b;
        // The file is copied into b's own directory, so opening and saving never touch a's file.
        ASSERT_TRUE(WriteFileBytes(b.Path("p.xml"), *ReadFileBytes(a.Path("p.xml")), nullptr));
        ASSERT_TRUE(b.app->OpenProject(b.Path("p.xml")));
        b.dev->recording = recording;
        const std::string before = b.TreeText();
        b.dev->AddDevice("192.168.1.10", 7, "新的", "RL4");
        ASSERT_NE(b.TreeText(), before);
        // Recording is switched back on before the save, so the quiet case differs from the
        // recorded one only in how the edit was made.
        b.dev->recording = true;
        ASSERT_TRUE(b.app->SaveProject(b.Path("p.xml")));
        TProjectRig c;
        ASSERT_TRUE(c.app->SetProject(c.dir, "p"));
        ASSERT_TRUE(c.app->LoadProject(b.Path("p.xml")));
        // A third rig loads b's save; an equal tree shows the added device was written despite the
        // save following an open.
        EXPECT_EQ(c.TreeText(), b.TreeText());
    }
}

TEST(ProjectFile, BuildDateIsLocalMinutes) {
    TWorkspace ws;
    TApplicationVesk app(ws);
    // The regex checks only the shape, four-digit year and two-digit fields, not whether the
    // values are valid.
    EXPECT_TRUE(std::regex_match(app.clock(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d)")));
}

TEST(ProjectFile, ReadsTheDeclaredEncoding) {
    for (const char* name :
         {"utf8.xml", "gbk.xml", "gb2312.xml", "utf16be.xml", "gbk-undeclared.xml"}) {
        SCOPED_TRACE(name);
        TProjectRig rig;
        ASSERT_TRUE(rig.app->LoadProject(kEncodings + name));
        // Every encoding must yield the same tree, host name and port notes. An empty prompt list
        // shows none of them produced an error.
        EXPECT_EQ(rig.TreeText(), "10.0.0.1 - (HX300R)\n  设备3 - (四路继电器)\n");
        TTreeNode* host = rig.dev->FindHostNode("10.0.0.1");
        EXPECT_EQ(host->DataAs<TDevHostNodeData>()->infor, "主楼");
        EXPECT_EQ(rig.dev->PortNotes("10.0.0.1", 3, 1), "客厅 吊灯");
        EXPECT_TRUE(rig.prompt.messages.empty());
    }
}

TEST(ProjectFile, SectionsMatchExactlyAndMissingOnesReadEmpty) {
    TProjectRig rig;
    TFollowerEditor virt(rig.ws, catVirtual);
    TFollowerEditor scene(rig.ws, catScenes);
    rig.dev->AddHost("1.1.1.1", "HX300R", "");
    virt.AddHost("1.1.1.1");
    scene.AddHost("1.1.1.1");
    std::string path = rig.Path("x.xml");
    // "DevName" differs from "devName" only in case, so it is not read as the device section. The
    // file has no virtual section at all.
    ASSERT_TRUE(WriteFileBytes(path,
                               "<vesk><DevName><host><ip>9.9.9.9</ip></host></DevName>"
                               "<scene><host ip=\"2.2.2.2\"/></scene></vesk>",
                               nullptr));
    ASSERT_TRUE(rig.app->LoadProject(path));
    // The hosts added before the load are gone: the load empties the device and virtual editors
    // and leaves scene with only 2.2.2.2. Hosts() ends each IP with ';'.
    EXPECT_EQ(rig.Tree().Count(), 0u);
    EXPECT_EQ(virt.Hosts(), "");
    EXPECT_EQ(scene.Hosts(), "2.2.2.2;");
}

TEST(ProjectFile, LoadIsAllOrNothing) {
    // When logLine is set it must appear in the log. The message field says whether exactly one
    // prompt is expected; otherwise none is.
    const struct {
        const char* what;
        const char* xml;
        const char* logLine;
        bool message;
    } cases[] = {
        {"not XML", "<vesk><devName>", nullptr, true},
        {"wrong root", "<project><devName/></project>", "非工程文件,加入失败！", false},
        {"non-numeric id",
         "<vesk><devName><host><ip>1.1.1.1</ip><list><device><id>x</id></device></list>"
         "</host></devName></vesk>",
         nullptr, true},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"no-such\"?><vesk/>", nullptr, true},
        {"negative device id",
         "<vesk><devName><host><ip>1.1.1.1</ip><list><device><id>-1</id></device></list>"
         "</host></devName></vesk>",
         nullptr, true},
        {"device id beyond 16 bits",
         "<vesk><devName><host><ip>1.1.1.1</ip><list><device><id>65536</id></device></list>"
         "</host></devName></vesk>",
         nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TProjectRig rig;
        TFollowerEditor scene(rig.ws, catScenes);
        rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
        std::string before = rig.TreeText();
        std::string path = rig.Path("bad.xml");
        ASSERT_TRUE(WriteFileBytes(path, c.xml, nullptr));
        // Clearing first means the logLine check only sees lines written by this load.
        rig.log.Clear();
        EXPECT_FALSE(rig.app->LoadProject(path));
        EXPECT_EQ(rig.TreeText(), before);
        EXPECT_EQ(scene.Hosts(), "10.0.0.1;");
        if (c.logLine) {
            EXPECT_TRUE(rig.log.Contains(c.logLine));
        }
        EXPECT_EQ(rig.prompt.messages.size(), c.message ? 1u : 0u);
    }
    // A file that does not exist fails silently, with no prompt and no log line, unlike a file
    // that exists but is bad.
    TProjectRig rig;
    EXPECT_FALSE(rig.app->LoadProject(rig.Path("missing.xml")));
    EXPECT_TRUE(rig.prompt.messages.empty());
    EXPECT_TRUE(rig.log.Lines().empty());
}

TEST(ProjectFile, AFileThatDoesNotParseIsNamedWithItsLineInChinese) {
    // Widens each ASCII char to a little-endian code unit after a BOM. This only encodes
    // characters below 0x80 correctly.
    auto utf16le = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char ch : ascii)
            out += std::string{ch, '\0'};
        return out;
    };
    const std::string decl16 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"UTF-8", "<vesk>\n<devName>\n</scene>\n</vesk>", "第3行，结束标记与开始标记不匹配"},
        {"UTF-16", utf16le(decl16 + "<vesk>\n<devName>\n</scene>\n</vesk>"),
         "第4行，结束标记与开始标记不匹配"},
        {"GBK", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<vesk>\n\n<a b=></a></vesk>",
         "第4行，属性有误"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TProjectRig rig;
        ASSERT_TRUE(WriteFileBytes(rig.Path("bad.xml"), c.bytes, nullptr));
        EXPECT_FALSE(rig.app->LoadProject(rig.Path("bad.xml")));
        // The prompt names the file without its directory and puts the line number before the
        // reason.
        EXPECT_EQ(rig.prompt.messages, std::vector<std::string>{"错误|工程文件 bad.xml 无法解析：" +
                                                                std::string(c.shown)});
    }
}

TEST(ProjectFile, AFailedSaveKeepsThePreviousFile) {
    TProjectRig rig;
    ASSERT_TRUE(rig.app->SetProject(rig.dir, "p"));
    ASSERT_TRUE(rig.app->SaveProject(rig.Path("p.xml")));
    std::string before = *ReadFileBytes(rig.Path("p.xml"));
    Populate(rig);

    // Writes past a file-size limit fail with the system's error, as on a full disk.
    struct rlimit old;
    // The limit is set just 10 bytes above the size of the earlier empty-project save, so the
    // larger populated save cannot be written.
    getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = before.size() + 10;
    setrlimit(RLIMIT_FSIZE, &tiny);
    bool saved = rig.app->SaveProject(rig.Path("p.xml"));
    // The limit and handler are restored before any assertion, so a failing ASSERT cannot leave
    // the process running with the small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(*ReadFileBytes(rig.Path("p.xml")), before);
    ASSERT_EQ(rig.prompt.messages.size(), 1u);
    // "File too large" is the system's text for EFBIG; the prompt passes that error on.
    EXPECT_NE(rig.prompt.messages[0].find("File too large"), std::string::npos);
    // No temporary file is left behind.
    EXPECT_EQ(DirNames(rig.dir), (std::vector<std::string>{"objs", "p.xml", "tmp"}));
}

TEST(ProjectFile, TextInvalidInItsEncodingIsRefusedWithItsPlace) {
    // Encodes each code unit as given, lone surrogates included, little-endian after a BOM.
    auto utf16 = [](const std::u16string& text) {
        std::string b = "\xFF\xFE";
        for (char16_t c : text) {
            b.push_back(static_cast<char>(c & 0xFF));
            b.push_back(static_cast<char>(c >> 8));
        }
        return b;
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vesk><devName>\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* place;
    } cases[] = {
        {"lone surrogate in UTF-16",
         utf16(
             u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<vesk>\n<devName><host><ip>1.1.1.1</ip>"
             u"<infor>a\xD800"
             u"b</infor></host></devName></vesk>"),
         "第3行"},
        {"stray byte in UTF-8",
         head + "<host><ip>1.1.1.1</ip><infor>a\xFF"
                "b</infor></host>"
                "</devName></vesk>",
         "第3行"},
        {"encoded surrogate in UTF-8",
         head + "\n<host><infor>\xED\xA0\x80</infor></host>"
                "</devName></vesk>",
         "第4行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TProjectRig rig;
        rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
        const std::string before = rig.TreeText();
        ASSERT_TRUE(WriteFileBytes(rig.Path("bad.xml"), c.bytes, nullptr));
        EXPECT_FALSE(rig.app->LoadProject(rig.Path("bad.xml")));
        // A refused file leaves the tree exactly as it was, and exactly one prompt names the place
        // of the bad text.
        EXPECT_EQ(rig.TreeText(), before);
        ASSERT_EQ(rig.prompt.messages.size(), 1u);
        EXPECT_NE(rig.prompt.messages[0].find(c.place), std::string::npos)
            << rig.prompt.messages[0];
    }
}

TEST(ProjectFile, ControlCharactersNeitherCutNorHideText) {
    TProjectRig rig;
    // The value holds a NUL and an ESC written as character references, a raw 0x01 byte, and a tab
    // reference. Only the tab is a character kept as it is.
    ASSERT_TRUE(WriteFileBytes(rig.Path("c.xml"),
                               "<vesk><devName>\n<host><ip>1.1.1.1</ip><infor>a&#0;b&#x1B;c\x01"
                               "d&#9;e</infor></host></devName></vesk>",
                               nullptr));
    ASSERT_TRUE(rig.app->LoadProject(rig.Path("c.xml")));
    auto* host = rig.dev->FindHostNode("1.1.1.1")->DataAs<TDevHostNodeData>();
    // Each of the three control characters becomes U+FFFD, and the text around them stays in
    // place.
    EXPECT_EQ(host->infor, "a\uFFFDb\uFFFDc\uFFFDd\te");
    // Before the &#0; reference the file holds 46 bytes: 16 for "<vesk><devName>" and its line
    // break, then 30 for the host, ip and infor tags and the "a".
    EXPECT_TRUE(rig.log.Contains("第2行（字节 46）起有 3 个控制字符，已替换为 \uFFFD"))
        << rig.log.Joined();
    // Nothing invisible is written either, whatever the editors hold.
    host->infor = std::string("x\0y\x02z", 5);
    rig.app->projectFile = "s.xml";
    ASSERT_TRUE(rig.app->SaveProject(rig.Path("s.xml")));
    ASSERT_TRUE(rig.app->LoadProject(rig.Path("s.xml")));
    EXPECT_EQ(rig.dev->FindHostNode("1.1.1.1")->DataAs<TDevHostNodeData>()->infor,
              "x\uFFFDy\uFFFDz");
}

// UTF-16 text goes to the parser as it is only when nothing in it needs replacing or
// refusing: whatever its place in the file, such a character is seen.
TEST(ProjectFile, AControlCharacterOrSurrogateInUtf16IsSeenWhereverItIs) {
    // Wraps value in a UTF-16LE project and calls ParseXmlBytes directly. On success it returns
    // the infor text as UTF-8; it returns false if parsing fails.
    auto parsed = [](const std::u16string& value, std::string& infor) {
        std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<vesk><devName><host>"
                              u"<infor>" +
                              value + u"</infor></host></devName></vesk>";
        std::string b = "\xFF\xFE";
        for (char16_t c : text) {
            b.push_back(static_cast<char>(c & 0xFF));
            b.push_back(static_cast<char>(c >> 8));
        }
        pugi::xml_document doc;
        std::string error;
        if (!ParseXmlBytes(b, doc, error)) return false;
        infor = doc.child("vesk").child("devName").child("host").child_value("infor");
        return true;
    };
    // The captured log takes the replacement messages these parses write, for as long as the test
    // runs.
    TCapturedLog quiet;
    const struct {
        std::u16string put;
        bool parses;
        std::string reads;
    } cases[] = {
        {u"\x01", true, "\uFFFD"}, {u"&#x1B;", true, "\uFFFD"},
        {u"\x7F", true, "\uFFFD"}, {u"\xD83D\xDE00", true, "\U0001F600"},
        {u"\xD83D", false, ""},    {u"\xDE00", false, ""},
    };
    // Each case is inserted at every offset from 0 to 150 in a run of 150 'a's, which gives 151
    // placements per case.
    constexpr size_t kLength = 150;
    for (const auto& c : cases)
        for (size_t at = 0; at <= kLength; ++at) {
            std::u16string value(kLength, u'a');
            value.insert(at, c.put);
            std::string infor;
            // ASSERT stops at the first wrong offset and reports it through `at`.
            ASSERT_EQ(parsed(value, infor), c.parses) << at;
            if (c.parses) {
                ASSERT_EQ(infor, std::string(at, 'a') + c.reads + std::string(kLength - at, 'a'))
                    << at;
            }
        }
}

TEST(ProjectFile, WhatTheEditorsDoNotKeepAndWhatIsTwiceIsReported) {
    TProjectRig rig;
    ASSERT_TRUE(WriteFileBytes(rig.Path("u.xml"),
                               "<vesk><devName><host><ip>1.1.1.1</ip><dev>HX300R</dev><list>"
                               "<device><id>1</id><dev>RL4</dev><colour>red</colour></device>"
                               "<device><id>+1</id><dev>RL4</dev></device></list></host>"
                               "<host extra=\"1\"><ip>1.1.1.1</ip></host></devName>"
                               "<devName><host><ip>2.2.2.2</ip></host></devName></vesk>",
                               nullptr));
    ASSERT_TRUE(rig.app->LoadProject(rig.Path("u.xml")));
    // The two duplicate reports come before the three unknown-content reports. Unknown content is
    // written as a path with / between elements and @ before an attribute.
    EXPECT_EQ(rig.log.Lines(),
              (TStrings{"devName: 网关 1.1.1.1 编号 1 重复", "devName: 网关 1.1.1.1 重复",
                        "未知内容 vesk/devName 将被丢弃",
                        "未知内容 vesk/devName/host/list/device/colour 将被丢弃",
                        "未知内容 vesk/devName/host@extra 将被丢弃"}))
        << rig.log.Joined();
}

TEST(ProjectFile, AReadOnlyProjectFileIsRefusedAndKept) {
    TProjectRig rig;
    ASSERT_TRUE(rig.app->SetProject(rig.dir, "p"));
    ASSERT_TRUE(rig.app->SaveProject(rig.Path("p.xml")));
    const std::string before = *ReadFileBytes(rig.Path("p.xml"));
    // With the file read-only, the save must refuse and leave it unchanged instead of replacing
    // it.
    chmod(rig.Path("p.xml").c_str(), 0444);
    Populate(rig);
    EXPECT_FALSE(rig.app->SaveProject(rig.Path("p.xml")));
    EXPECT_EQ(*ReadFileBytes(rig.Path("p.xml")), before);
    ASSERT_EQ(rig.prompt.messages.size(), 1u);
    // The prompt gives the full path, unlike the parse-error prompt, which gives only the file
    // name.
    EXPECT_EQ(rig.prompt.messages[0], "错误|" + rig.Path("p.xml") + ": 文件只读，未覆盖");
}

TEST(ProjectFile, MissingTemplateEmptiesTheEditors) {
    TProjectRig rig;
    TFollowerEditor timer(rig.ws, catTimers);
    rig.dev->AddDevice("10.0.0.1", 1, "", "RL4");
    // A template path that does not exist still lets SetProject succeed, but it empties the device
    // editor and its followers and logs the path it looked for.
    rig.app->templatePath = rig.Path("nowhere/init.db");
    ASSERT_TRUE(rig.app->SetProject(rig.dir, "p"));
    EXPECT_EQ(rig.Tree().Count(), 0u);
    EXPECT_EQ(timer.Hosts(), "");
    EXPECT_TRUE(rig.log.Contains("未找到模板文件" + rig.app->templatePath + "，编辑器已清空"));
}

TEST(ProjectFile, ReportShowsTheTreePortsAndOtherSections) {
    TProjectRig rig;
    TFollowerEditor scene(rig.ws, catScenes);
    ASSERT_TRUE(rig.app->LoadProject(kEncodings + "utf8.xml"));
    scene.AddHost("10.0.0.1");
    // Model XYZ is unknown, so the report lists device 4 as 无效型号XYZ.
    rig.dev->AddDevice("10.0.0.1", 4, "", "XYZ");
    // Names reach terminals: control characters are shown, not obeyed.
    rig.dev->FindDeviceNode(rig.dev->FindHostNode("10.0.0.1"), 3)
        ->DataAs<TDevNodeData>()
        ->ports[0]
        .name2 = "\x1b[2J\tx\n\xc2\x9b";
    EXPECT_EQ(ProjectReport(rig.ws), "10.0.0.1 - (HX300R)\n"
                                     "  设备3 - (四路继电器)\n"
                                     "    1\t开关\t客厅\t\\x1B[2J\\x09x\\x0A\\u009B\t\t吊灯\n"
                                     "  设备4 - (无效型号XYZ)\n"
                                     "scene: 10.0.0.1=0\n");
}

TEST(ProjectFile, ReportCountsVirtualKeysPerGateway) {
    TProjectRig rig;
    TAppVirtual virt(rig.ws);
    std::string path = rig.Path("v.xml");
    ASSERT_TRUE(WriteFileBytes(path,
                               "<vesk><virtual><host><ip>1.1.1.1</ip><dev>HX300R</dev><panels>"
                               "<panel><key>1</key></panel><panel><key>2</key></panel>"
                               "</panels></host></virtual></vesk>",
                               nullptr));
    ASSERT_TRUE(rig.app->LoadProject(path));
    // With no devName section the report has no tree lines, only the virtual count of the two
    // panels under 1.1.1.1.
    EXPECT_EQ(ProjectReport(rig.ws), "virtual: 1.1.1.1=2\n");
}
