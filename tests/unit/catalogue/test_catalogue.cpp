/*
 * Checks how TSysDefines loads a catalogue folder of devices/ and types/ ini files from three
 * places: a UTF-8 fixture, a GBK fixture and the bundled data folder. It also checks the lookups
 * by model, display, type key and type name, and the feedback codes. The free helpers
 * KeysFromRange, ParseTypeId, FileKey and FillValueList are tested with table cases. Small helpers
 * flatten the loaded devices and types into string lists, so whole results compare in one
 * expectation. Each test builds its own TSysDefines and calls Load before reading from it.
 */
#include "catalogue/ini_file.hpp"
#include "catalogue/sys_defines.hpp"
#include "common/gbk.hpp"
#include "common/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <unistd.h>

using namespace vesk;

namespace {

// Each folder path ends with "/". One test strips that slash to check that Load accepts a path
// without it.
const std::string kUtf8Dir = std::string(VESK_FIXTURES) + "/catalogue-utf8/";
const std::string kGbkDir = std::string(VESK_FIXTURES) + "/catalogue-gbk/";
const std::string kDataDir = std::string(VESK_DATA) + "/";

// A port's type is field 0 of its comma-separated value, so "t2,extra" gives "t2".
TStrings PortTypes(const TDevice& d) {
    TStrings out;
    for (const auto& v : d.ports.values)
        out.push_back(FieldAt(0, v, ","));
    return out;
}

TStrings Models(const TSysDefines& defs) {
    TStrings out;
    for (const auto& d : defs.devices())
        out.push_back(d->model);
    return out;
}

TStrings TypeKeys(const TSysDefines& defs) {
    TStrings out;
    for (const auto& t : defs.types())
        out.push_back(t->typeKey);
    return out;
}

// Expected values for one device. Empty strings stand for fields the fixture leaves unset, and
// portTypes is compared with PortTypes.
struct DeviceCase {
    const char* model;
    const char* display;
    const char* note;
    const char* key;
    const char* sensor;
    TStrings portTypes;
};

void ExpectDevices(const TSysDefines& defs, const std::vector<DeviceCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const TDevice* d = defs.FindDevice(c.model);
        // ASSERT returns only from ExpectDevices, so a missing model skips the remaining cases.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->display, c.display);
        EXPECT_EQ(d->note, c.note);
        EXPECT_EQ(d->key, c.key);
        EXPECT_EQ(d->sensor, c.sensor);
        EXPECT_EQ(PortTypes(*d), c.portTypes);
    }
}

} // namespace

TEST(Catalogue, Utf8FixtureModelsInCaseInsensitiveNameOrder) {
    TSysDefines defs;
    defs.Load(kUtf8Dir);
    // readme.txt and the directory dir.ini are not definitions; P1.INI is.
    EXPECT_EQ(Models(defs), (TStrings{"a b", "NoDefine", "P1", "Twin"}));
    ExpectDevices(defs, {
                            {"a b", "带空格型号", "", "", "", {}},
                            {"NoDefine", "none", "", "5-2", "x,3", {}},
                            // A repeated key name (P1 after p1) reads the first line's value.
                            {"P1", "面板一", "一号面板", "1-4,9", "", {"t1", "t2", "t1"}},
                            {"Twin", "面板一", "同名的第二个型号", "", "", {}},
                        });
    // All three key lines are kept, including the names that differ only by case. The value keeps
    // the text after the type field.
    EXPECT_EQ(defs.FindDevice("P1")->ports.keys, (TStrings{"p1", "p2", "P1"}));
    EXPECT_EQ(defs.FindDevice("P1")->ports.values[1], "t2,extra");
}

TEST(Catalogue, Utf8FixtureTypes) {
    TSysDefines defs;
    defs.Load(kUtf8Dir);
    // b.ini, A.ini, c.ini: A comes first and is the default type of new key rows.
    ASSERT_EQ(TypeKeys(defs), (TStrings{"A", "b", "c"}));
    const TType& a = *defs.types()[0];
    EXPECT_EQ(a.id, 5);
    EXPECT_EQ(a.name, "甲");
    EXPECT_EQ(a.note, "默认类型");
    EXPECT_EQ(a.data1, "boolean,开关");
    EXPECT_EQ(a.data2, "uint8");
    EXPECT_EQ(a.data3, "null");
    EXPECT_EQ(a.data4, "null");
    EXPECT_EQ(a.command.values, (TStrings{"开,开关,1,,,,,,", "调光,亮度,0-255,时间,3"}));
    // "abc" is not a number, so ParseTypeId gives 0, as its table below shows.
    EXPECT_EQ(defs.types()[1]->id, 0); // "abc"
    EXPECT_EQ(defs.types()[2]->id, -7);
    EXPECT_TRUE(defs.types()[2]->command.keys.empty());
}

TEST(Catalogue, Lookups) {
    TSysDefines defs;
    defs.Load(kUtf8Dir);
    EXPECT_EQ(defs.FindDevice("P1"), defs.devices()[2].get());
    // Device lookup is by exact text: no case folding and no trimming.
    EXPECT_EQ(defs.FindDevice("p1"), nullptr); // exact text
    EXPECT_EQ(defs.FindDevice(" P1"), nullptr);
    EXPECT_EQ(defs.ModelOfDisplay("面板一"), "P1"); // the first of two equal displays
    EXPECT_EQ(defs.ModelOfDisplay("none"), "NoDefine");
    EXPECT_EQ(defs.ModelOfDisplay("面板"), "");

    const std::pair<const char*, const char*> byName[] = {
        {"甲", "A"}, {"  甲 ", "A"}, {"乙", "b"}, {"", nullptr}, {"   ", nullptr}, {"丁", nullptr},
    };
    for (auto [name, key] : byName) {
        const TType* t = defs.FindTypeByName(name);
        EXPECT_EQ(t ? t->typeKey : "<none>", key ? key : "<none>") << "name '" << name << "'";
    }
    // FindType trims the key but is case-sensitive, so "a" does not find type A.
    EXPECT_EQ(defs.FindType(" c "), defs.types()[2].get());
    EXPECT_EQ(defs.FindType("a"), nullptr);
    EXPECT_EQ(defs.FindType(""), nullptr);
    EXPECT_EQ(defs.FindType(" "), nullptr);
}

TEST(Catalogue, FeedbackNamesAndCodes) {
    TSysDefines defs;
    defs.Load(kUtf8Dir);
    const TType& a = *defs.FindType("A");
    ASSERT_NE(TSysDefines::FeedbackNames(&a), nullptr);
    // The names are the feedback values as written. A null type gives null instead of a list.
    EXPECT_EQ(*TSysDefines::FeedbackNames(&a), (TStrings{"m3,x", "m1", "m3"}));
    EXPECT_EQ(TSysDefines::FeedbackNames(nullptr), nullptr);
    // The code is the key of the first feedback line whose field 0 equals the name. The "m3,x"
    // line has field 0 "m3", so it answers for "m3".
    EXPECT_EQ(TSysDefines::FeedbackCode(a, "m3"), 3); // the first line carrying the name
    EXPECT_EQ(TSysDefines::FeedbackCode(a, "m1"), 1);
    EXPECT_EQ(TSysDefines::FeedbackCode(a, "x"), -1); // only field 0 names a mode
    EXPECT_EQ(TSysDefines::FeedbackCode(a, "m3,x"), -1);
    EXPECT_EQ(TSysDefines::FeedbackCode(a, "无"), -1);
    const TType& c = *defs.FindType("c");
    // A matching line whose key is not a number gives -1.
    EXPECT_EQ(TSysDefines::FeedbackCode(c, "bad"), -1); // key "x" is no code
    EXPECT_EQ(TSysDefines::FeedbackCode(c, "good"), 2);
}

TEST(Catalogue, GbkFixtureReadsTheSameTexts) {
    TSysDefines defs;
    defs.Load(kGbkDir);
    // IsGbk reports the file's encoding. The texts below are compared as UTF-8, so the GBK files
    // must come back converted.
    ASSERT_TRUE(TIniFile(kGbkDir + "types/switch.ini").IsGbk());
    EXPECT_EQ(Models(defs), (TStrings{"KP08", "RM02"}));
    ExpectDevices(defs, {
                            {"KP08", "八键面板", "八键智能面板", "1-8", "", {"switch"}},
                            {"RM02", "两路继电器", "两路继电器模块", "", "", {"switch", "switch"}},
                        });
    EXPECT_EQ(defs.FindDevice("RM02")->ports.keys, (TStrings{"第1路", "第2路"}));
    EXPECT_EQ(defs.FindDevice("RM02")->ports.values[1], "switch,餐厅吊灯");
    const TType* sw = defs.FindTypeByName("开关");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->typeKey, "switch");
    EXPECT_EQ(sw->command.keys, (TStrings{"开", "关"}));
    EXPECT_EQ(sw->command.values, (TStrings{"开,开关,1,,,,,,", "关,开关,0,,,,,,"}));
    EXPECT_EQ(TSysDefines::FeedbackCode(*sw, "取反"), 1);
    EXPECT_EQ(TSysDefines::FeedbackCode(*sw, "开"), 2);
    EXPECT_EQ(defs.FindTypeByName("场景")->id, 4);
    EXPECT_EQ(defs.ModelOfDisplay("两路继电器"), "RM02");
}

TEST(Catalogue, MissingFoldersGiveEmptyListsAndLoadReplaces) {
    TSysDefines defs;
    defs.Load(kUtf8Dir);
    ASSERT_FALSE(defs.devices().empty());
    // Load replaces everything held before. A folder that does not exist leaves both lists empty.
    defs.Load("/nonexistent/catalogue");
    EXPECT_TRUE(defs.devices().empty());
    EXPECT_TRUE(defs.types().empty());
    EXPECT_EQ(defs.FindType("A"), nullptr);
    defs.Load(kGbkDir.substr(0, kGbkDir.size() - 1)); // without the final "/"
    EXPECT_EQ(defs.devices().size(), 2u);
}

TEST(Catalogue, UnreadableFilesKeepTheirKeyAndDefaults) {
    char tmpl[] = "/tmp/vesk-cat-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    ASSERT_TRUE(EnsureDir(dir + "/devices") && EnsureDir(dir + "/types"));
    // Dangling links are listed like files but cannot be read.
    ASSERT_EQ(symlink("/nonexistent/gone", (dir + "/devices/Gone.ini").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/gone", (dir + "/types/broken.ini").c_str()), 0);
    TSysDefines defs;
    defs.Load(dir);
    // The folder is deleted before the checks, so the results come only from what Load has already
    // read.
    DeleteDirTree(dir);
    ASSERT_EQ(Models(defs), (TStrings{"Gone"}));
    // A device file that cannot be read keeps its file key as the model, and its display falls
    // back to "none". A type file likewise keeps its key, with id 0 and every data field "null".
    EXPECT_EQ(defs.devices()[0]->display, "none");
    EXPECT_TRUE(defs.devices()[0]->ports.keys.empty());
    ASSERT_EQ(TypeKeys(defs), (TStrings{"broken"}));
    const TType& t = *defs.types()[0];
    EXPECT_EQ(t.id, 0);
    EXPECT_EQ(t.name, "");
    EXPECT_EQ(t.data1, "null");
    EXPECT_EQ(t.data4, "null");
    EXPECT_TRUE(t.feedback.keys.empty());
}

TEST(Catalogue, FillValueList) {
    TStrings list{"stale"};
    // The list is replaced, not appended to, so "stale" is gone.
    TSysDefines::FillValueList("boolean", list);
    EXPECT_EQ(list, (TStrings{"on", "off"}));
    TSysDefines::FillValueList("uint8", list);
    // "uint8" fills 0 to 255, 256 entries in all.
    ASSERT_EQ(list.size(), 256u);
    EXPECT_EQ(list.front(), "0");
    EXPECT_EQ(list[17], "17");
    EXPECT_EQ(list.back(), "255");
    // Kinds are matched by exact case. "null", "", unknown kinds and wrong-case kinds all give an
    // empty list.
    for (const char* kind : {"null", "", "Boolean", "uint16"}) {
        TSysDefines::FillValueList(kind, list);
        EXPECT_TRUE(list.empty()) << kind;
    }
}

TEST(Catalogue, KeysFromRange) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"1-4,9", {1, 2, 3, 4, 9}},
        {"1-4,7", {1, 2, 3, 4, 7}},
        {"5-2", {}},
        {"7", {7}},
        {" 3-5 , 1", {3, 4, 5, 1}},
        // Field 0 keeps the blank before "-", so it is no number and counts as 0.
        {"3 - 5", {0, 1, 2, 3, 4, 5}},
        {"9,1-2", {9, 1, 2}},
        {"x-2", {0, 1, 2}},
        {"x", {0}},
        {"2-x", {}},
        {"1,,2", {1, 2}},
        {"", {}},
        {"3-", {}},
    };
    // A start above the end gives nothing ("5-2"). A field that is not a number counts as 0, so
    // "x-2" gives 0, 1, 2, while "2-x" ends at 0 and gives nothing. Empty fields are skipped.
    for (const auto& [text, keys] : cases)
        EXPECT_EQ(KeysFromRange(text), keys) << text;
    // A runaway range is capped instead of exhausting memory.
    EXPECT_EQ(KeysFromRange("1-99999999999").size(), kMaxInputNumbers);
    EXPECT_EQ(KeysFromRange("2147483647").front(), 2147483647);
}

TEST(Catalogue, TypeIdAndFileKey) {
    const std::pair<const char*, int> ids[] = {
        {"4", 4},
        {"0x05", 5},
        {"0X1f", 31},
        {"-3", -3},
        {"+6", 6},
        {"abc", 0},
        {"", 0},
        {"0x", 0},
        {"0xG1", 0},
        {"5x", 0},
        {"4.0", 0},
        {"$5", 0},
        {"2147483648", 0},
        {"-2147483648", INT32_MIN},
        {"0xFFFFFFFF", -1},
        {"0x100000000", 0},
        {"0x0000000006", 6},
    };
    // Decimal with an optional sign, or 0x/0X hex, is accepted, and anything else gives 0. Decimal
    // beyond int range gives 0. Hex up to 32 bits wraps, so "0xFFFFFFFF" is -1, and wider values
    // give 0. Leading zeros are allowed.
    for (auto [text, id] : ids)
        EXPECT_EQ(ParseTypeId(text), id) << text;
    const std::pair<const char*, const char*> keys[] = {
        {"HX300R.ini", "HX300R"}, {"a b.v2.ini", "a b"}, {" x .ini", "x"},
        {"P1.INI", "P1"},         {".ini", ""},
    };
    // The key is the name before its first "." with blanks trimmed, so "a b.v2.ini" gives "a b".
    for (auto [file, key] : keys)
        EXPECT_EQ(FileKey(file), key) << file;
}

TEST(BundledCatalogue, HoldsTheGatewayAndTheNumberTypes) {
    TSysDefines defs;
    defs.Load(kDataDir);
    const TDevice* gw = defs.FindDevice("HX300R");
    ASSERT_NE(gw, nullptr);
    EXPECT_EQ(gw->display, "HX300R");
    const std::pair<const char*, int> numbers[] = {{"场景", 4}, {"定时", 5}, {"编组", 6}};
    // The three named types must carry ids 4, 5 and 6, with both command and feedback lines.
    for (auto [name, id] : numbers) {
        const TType* t = defs.FindTypeByName(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->id, id) << name;
        EXPECT_FALSE(t->command.values.empty()) << name;
        EXPECT_FALSE(t->feedback.values.empty()) << name;
    }
    // New key rows get the first type: a switch is the sensible default.
    ASSERT_FALSE(defs.types().empty());
    EXPECT_EQ(defs.types().front()->name, "开关");
    // These everyday types must not reuse those three ids.
    for (const char* name : {"开关", "调光", "窗帘"}) {
        const TType* t = defs.FindTypeByName(name);
        ASSERT_NE(t, nullptr) << name;
        EXPECT_NE(t->id, 4);
        EXPECT_NE(t->id, 5);
        EXPECT_NE(t->id, 6);
    }
}

TEST(BundledCatalogue, DefinitionsAreConsistent) {
    TSysDefines defs;
    defs.Load(kDataDir);
    std::set<std::string> displays, keyRanges;
    int panels = 0, sensors = 0;
    for (const auto& d : defs.devices()) {
        SCOPED_TRACE(d->model);
        EXPECT_NE(d->display, "none");
        EXPECT_FALSE(d->note.empty());
        // The device dialog maps a display back to its model, so displays are unique.
        EXPECT_TRUE(displays.insert(d->display).second);
        for (const auto& v : d->ports.values)
            EXPECT_NE(defs.FindType(FieldAt(0, v, ",")), nullptr);
        if (!d->key.empty()) {
            ++panels;
            EXPECT_FALSE(KeysFromRange(d->key).empty());
            keyRanges.insert(d->key);
        }
        if (!d->sensor.empty()) {
            ++sensors;
            EXPECT_FALSE(KeysFromRange(d->sensor).empty());
        }
    }
    // At least two panels with different key ranges and at least one sensor must exist, so the
    // data covers those cases.
    EXPECT_GE(panels, 2);
    EXPECT_GE(keyRanges.size(), 2u);
    EXPECT_GE(sensors, 1);
    std::set<std::string> names;
    for (const auto& t : defs.types()) {
        SCOPED_TRACE(t->typeKey);
        EXPECT_TRUE(names.insert(t->name).second);
        for (const std::string* data : {&t->data1, &t->data2, &t->data3, &t->data4}) {
            std::string kind = FieldAt(0, *data, ",");
            EXPECT_TRUE(kind == "boolean" || kind == "uint8" || kind == "null") << *data;
        }
        // Every operation carries its nine fields, so no field repeats by accident.
        for (const auto& v : t->command.values)
            EXPECT_EQ(std::count(v.begin(), v.end(), ','), 8) << v;
        for (size_t i = 0; i < t->feedback.keys.size(); ++i) {
            EXPECT_TRUE(IsDigits(t->feedback.keys[i])) << t->feedback.keys[i];
            // The code read back by name must equal each feedback line's own key. This only holds
            // if no earlier line has the same field 0.
            EXPECT_EQ(TSysDefines::FeedbackCode(*t, FieldAt(0, t->feedback.values[i], ",")),
                      std::stoi(t->feedback.keys[i]));
        }
    }
}

TEST(BundledCatalogue, ShipsBothEncodings) {
    TStrings files;
    for (const char* sub : {"devices/", "types/"}) {
        TStrings names;
        ListIniFiles(kDataDir + sub, names);
        for (const auto& n : names)
            files.push_back(kDataDir + sub + n);
    }
    int gbk = 0, utf8 = 0;
    for (const auto& f : files)
        (TIniFile(f).IsGbk() ? gbk : utf8)++;
    EXPECT_GE(gbk, 1);
    EXPECT_GE(utf8, 1);
}
