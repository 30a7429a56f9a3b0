/*
 * Compares the object files a gateway holds against a fresh compile of the project for that
 * gateway. PrepareGatewayDiff must run first, on the project's thread: it writes the project file
 * into a temporary directory and compiles it there, and the TDiffPreparation it returns owns that
 * directory until destroyed. FetchAndDiff then downloads the gateway's archive into the same
 * directory and hands both archives to DiffArchives, which pairs entries by file name.
 * DiffObjectFile turns each changed pair into readable lines: by position for scenes and timers,
 * by bound key for key files, and by line for text files.
 */
#include "tools/gateway_diff.hpp"

#include "common/gbk.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "editors/editor.hpp"
#include "editors/scene_compiler.hpp"
#include "project/compile.hpp"
#include "project/zip_archive.hpp"

#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

namespace vesk {

namespace {

// These two values are passed to ReadArchiveFiles for both archives as its byte limit per entry
// (64 << 20, that is 64 MiB) and its limit on the number of entries.
constexpr uint64_t kMaxEntryBytes = 64ull << 20;
constexpr size_t kMaxEntries = 100000;

// Splits on '\n' and drops one trailing '\r', so CRLF and LF files compare equal, then trims each
// line. A final newline adds no empty line because the loop stops once start passes the end, and
// empty text yields no lines. Blank lines in the middle are kept as empty strings, so they still
// count in positions.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(Trim(line));
        start = end + 1;
    }
    return out;
}

// The entries of an object file: its lines that are objects ("{"obj":…}" and the like).
std::vector<std::string> Entries(const std::string& text) {
    std::vector<std::string> out;
    for (auto line : Lines(text)) {
        // Commas are stripped from both ends, so an entry compares the same whether it sits first,
        // in the middle or last in an array. Only lines that are then wrapped in braces count, so
        // brackets and blank lines drop out.
        if (!line.empty() && line.front() == ',') line.erase(0, 1);
        if (!line.empty() && line.back() == ',') line.pop_back();
        if (line.size() > 1 && line.front() == '{' && line.back() == '}') out.push_back(line);
    }
    return out;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using nlohmann::json;

// An entry as an object, or null when it is not one (a gateway may hold anything).
json ParseEntry(const std::string& line) {
    // The false flag parses without exceptions. Malformed text gives a discarded value, which,
    // like any other non-object, becomes null here.
    json j = json::parse(line, nullptr, false);
    return j.is_object() ? j : json();
}

// Text of a field as the file holds it: strings bare, numbers in decimal.
std::string FieldText(const json& entry, const char* name) {
    auto it = entry.find(name);
    if (it == entry.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    // dump() writes numbers in decimal and any other value as JSON text. A missing field yields an
    // empty string.
    return it->dump();
}

// Accepts exactly eight hex digits of either case. Any other length or character returns false,
// possibly leaving value partly written. Eight digits fill a uint32_t exactly, so the shift loses
// no bits.
bool ParseHex8(const std::string& text, uint32_t& value) {
    if (text.size() != 8) return false;
    value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    return true;
}

// An object code as the editor writes the address: "d,p", "场景N", "定时N", "组N".
std::string ObjectText(const std::string& hex) {
    uint32_t code;
    if (!ParseHex8(hex, code)) return hex;
    if (code == 0) return "无";
    // The top twelve bits choose the form and the low twenty bits carry the number; in the first
    // form those bits hold d above an eight-bit p. Example: 'FE000305' gives n 0x305, so "3,5";
    // 'FE100003' gives 场景3. Text that is not eight hex digits, or a prefix not listed, is returned
    // as it came.
    const uint32_t n = code & 0xFFFFFu;
    switch (code & 0xFFF00000u) {
    case 0xFE000000u:
        return std::to_string(n >> 8) + "," + std::to_string(n & 0xFF);
    case 0xFE100000u:
        return "场景" + std::to_string(n);
    case 0xFE200000u:
        return "定时" + std::to_string(n);
    case 0xFE300000u:
        return "组" + std::to_string(n);
    default:
        return hex;
    }
}

// Four parameter bytes as the operation's "(a,b,c,d)" holds them.
std::string ValueText(const std::string& hex) {
    // Splits the value into its four bytes, most significant first. Example: '00000050' gives
    // 0,0,0,80.
    uint32_t v;
    if (!ParseHex8(hex, v)) return hex;
    return std::to_string(v >> 24) + "," + std::to_string(v >> 16 & 0xFF) + "," +
           std::to_string(v >> 8 & 0xFF) + "," + std::to_string(v & 0xFF);
}

// Tenths of a second in seconds.
std::string DelayText(const std::string& tenths) {
    // Text that is not all digits or is longer than twelve characters is shown unchanged. Example:
    // 25 gives 2 with a remainder of 5, so 2.5秒, while 30 gives 3秒 because a zero tenth is left
    // off.
    if (!IsDigits(tenths) || tenths.size() > 12) return tenths;
    const long long t = DigitsValue(tenths);
    std::string s = std::to_string(t / 10);
    if (t % 10) s += "." + std::to_string(t % 10);
    return s + "秒";
}

// A timer's time as the time dialog writes it ("每年 每月 每日 每周 8时 0分").
std::string TimeText(const json& e) {
    static const char* const days[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    auto part = [&](const char* name, const char* every, const char* unit) {
        const std::string v = FieldText(e, name);
        // A value of 255 becomes the "every" word where one is given. Hour and minute have none,
        // so a 255 there shows as 255时.
        return v == "255" && every ? std::string(every) : v + unit;
    };
    const std::string day = FieldText(e, "day");
    // Day 255 gives 每周. A single digit from 0 to 6 gives its name from days, with 0 as 周日.
    // Anything else shows the raw number followed by 周.
    std::string dayText = day == "255" ? "每周" : day + "周";
    if (day.size() == 1 && day[0] >= '0' && day[0] <= '6') dayText = days[day[0] - '0'];
    return part("year", "每年", "年") + " " + part("mon", "每月", "月") + " " +
           part("date", "每日", "日") + " " + dayText + " " + part("hour", nullptr, "时") + " " +
           part("min", nullptr, "分");
}

// The fields of an entry that are shown, in order: name and readable value.
struct TField {
    const char* label;
    std::string value;
};

// kind is the file's first letter as returned by ObjectKind. Any kind other than 's' or 't', which
// in practice is 'k', gets the key fields. A given kind always returns the same labels in the same
// order, and Changed relies on this to compare the two sides by index.
std::vector<TField> Fields(char kind, const json& e) {
    switch (kind) {
    case 's':
        return {{"对象", ObjectText(FieldText(e, "obj"))},
                {"值", ValueText(FieldText(e, "val"))},
                {"延时", DelayText(FieldText(e, "delay"))}};
    case 't':
        return {{"时间", TimeText(e)},
                {"对象", ObjectText(FieldText(e, "obj"))},
                {"值", ValueText(FieldText(e, "data"))}};
    default:
        return {{"执行对象", ObjectText(FieldText(e, "obj"))},
                {"执行模式", FieldText(e, "mode")},
                {"显示对象", ObjectText(FieldText(e, "fback"))},
                {"显示模式", FieldText(e, "fbmode")}};
    }
}

// Everything shown of an entry, for one that is only on one side.
std::string Described(char kind, const json& e) {
    std::string out;
    for (const auto& f : Fields(kind, e))
        out += std::string(out.empty() ? "" : " ") + f.label + " " + f.value;
    return out;
}

// What differs between two entries of one place, field by field; raw text when either
// is not an entry the compilers write.
std::string Changed(char kind, const std::string& before, const std::string& after) {
    const json a = ParseEntry(before), b = ParseEntry(after);
    if (a.is_null() || b.is_null()) return before + " → " + after;
    const auto fa = Fields(kind, a), fb = Fields(kind, b);
    std::string out;
    // Both vectors come from the same kind, so they have equal length and matching labels. Only
    // fields whose readable text differs are listed, joined by "; ".
    for (size_t i = 0; i < fa.size(); ++i)
        if (fa[i].value != fb[i].value)
            out += std::string(out.empty() ? "" : "; ") + fa[i].label + " " + fa[i].value + " → " +
                   fb[i].value;
    // Same as shown, different as written (spacing, field order, extra fields).
    return out.empty() ? before + " → " + after : out;
}

// what is 新增 or 删除. A line that does not parse as an object is shown raw.
std::string OneSided(char kind, const char* what, const std::string& line) {
    const json e = ParseEntry(line);
    return std::string(what) + " " + (e.is_null() ? line : Described(kind, e));
}

// "面板5 按键3", "虚拟按键3": the key an entry binds.
std::string KeyPlace(const std::string& hex) {
    uint32_t code;
    if (!ParseHex8(hex, code)) return "按键 " + hex;
    // A code whose high 16 bits are 0EFE names a virtual key by its low byte. Otherwise the high
    // 16 bits give the panel and the low 16 bits the key. Example: '00050003' gives 面板5 按键3.
    if ((code & 0xFFFF0000u) == 0x0EFE0000u) return "虚拟按键" + std::to_string(code & 0xFF);
    return "面板" + std::to_string(code >> 16) + " 按键" + std::to_string(code & 0xFFFF);
}

// Scene and timer files: entries by position ("场景3 动作2").
std::vector<std::string> DiffByPosition(char kind, const std::string& label,
                                        const std::vector<std::string>& a,
                                        const std::vector<std::string>& b) {
    std::vector<std::string> out;
    // Runs to the length of the longer list. Positions past the gateway's end are additions,
    // positions past the project's end are removals, and identical lines are skipped. Positions
    // are shown starting from 1.
    const size_t n = std::max(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        const std::string place = label + " 动作" + std::to_string(k + 1) + ": ";
        if (k >= a.size())
            out.push_back(place + OneSided(kind, "新增", b[k]));
        else if (k >= b.size())
            out.push_back(place + OneSided(kind, "删除", a[k]));
        else if (a[k] != b[k])
            out.push_back(place + Changed(kind, a[k], b[k]));
    }
    return out;
}

// Key files: entries by the key they bind, so one key more does not shift the rest.
std::vector<std::string> DiffByKey(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
    auto keyOf = [](const std::string& line) {
        const json e = ParseEntry(line);
        return e.is_null() ? std::string() : FieldText(e, "key");
    };
    // Entries without a key (or a key twice) are compared by position instead.
    auto index = [&](const std::vector<std::string>& v, std::map<std::string, size_t>& m) {
        for (size_t k = 0; k < v.size(); ++k) {
            const std::string key = keyOf(v[k]);
            // emplace fails on a key already seen, so a duplicate key, like a missing one, sends
            // the whole file to the position fallback.
            if (key.empty() || !m.emplace(key, k).second) return false;
        }
        return true;
    };
    std::map<std::string, size_t> ia, ib;
    // Fallback used when either side cannot be indexed: raw lines by position, with 无 for a side
    // that ends earlier.
    if (!index(a, ia) || !index(b, ib)) {
        std::vector<std::string> out;
        const size_t n = std::max(a.size(), b.size());
        for (size_t k = 0; k < n; ++k) {
            const std::string before = k < a.size() ? a[k] : "无";
            const std::string after = k < b.size() ? b[k] : "无";
            if (before != after)
                out.push_back("第" + std::to_string(k + 1) + "项: " + before + " → " + after);
        }
        return out;
    }
    std::vector<std::string> out;
    // Project entries come first, in project order: a key unknown to the gateway is an addition,
    // and a known key with different text is a change. Gateway entries whose key the project lacks
    // follow as removals, in gateway order.
    for (const auto& line : b) {
        const std::string key = keyOf(line);
        auto it = ia.find(key);
        if (it == ia.end())
            out.push_back(KeyPlace(key) + ": " + OneSided('k', "新增", line));
        else if (a[it->second] != line)
            out.push_back(KeyPlace(key) + ": " + Changed('k', a[it->second], line));
    }
    for (const auto& line : a)
        if (!ib.count(keyOf(line)))
            out.push_back(KeyPlace(keyOf(line)) + ": " + OneSided('k', "删除", line));
    return out;
}

// Text files (the port names): lines by position.
std::vector<std::string> DiffTextLines(const std::string& gatewayBytes,
                                       const std::string& projectBytes) {
    // Both sides are converted from GBK to UTF-8 before splitting, so the lines shown are
    // readable.
    const auto a = Lines(GbkToUtf8(gatewayBytes)), b = Lines(GbkToUtf8(projectBytes));
    std::vector<std::string> out;
    const size_t n = std::max(a.size(), b.size());
    for (size_t k = 0; k < n; ++k) {
        const std::string before = k < a.size() ? a[k] : "无";
        const std::string after = k < b.size() ? b[k] : "无";
        if (before != after)
            out.push_back("第" + std::to_string(k + 1) + "行: " + before + " → " + after);
    }
    return out;
}

// "s3.json" → 's', "3"; anything else → 0.
char ObjectKind(const std::string& name, std::string& number) {
    // The name needs at least one letter, one digit and ".json", which is 7 characters. Example:
    // "s12.json" sets number to "12" and returns 's'. "x3.json" returns 0 but still sets number.
    if (name.size() < 7 || !EndsWith(name, ".json")) return 0;
    number = name.substr(1, name.size() - 6);
    if (!IsDigits(number)) return 0;
    return name[0] == 's' || name[0] == 't' || name[0] == 'k' ? name[0] : 0;
}

} // namespace

std::vector<std::string> DiffObjectFile(const std::string& name, const std::string& gatewayBytes,
                                        const std::string& projectBytes) {
    // Identical bytes return no lines without any parsing.
    if (gatewayBytes == projectBytes) return {};
    std::string number;
    const char kind = ObjectKind(name, number);
    if (kind == 's' || kind == 't') {
        const std::string label = (kind == 's' ? "场景" : "定时") + DecimalOf(number);
        return DiffByPosition(kind, label, Entries(gatewayBytes), Entries(projectBytes));
    }
    if (kind == 'k') return DiffByKey(Entries(gatewayBytes), Entries(projectBytes));
    if (EndsWith(name, ".json")) {
        // An object file of another kind: its entries by position.
        const auto a = Entries(gatewayBytes), b = Entries(projectBytes);
        std::vector<std::string> out;
        const size_t n = std::max(a.size(), b.size());
        for (size_t k = 0; k < n; ++k) {
            const std::string before = k < a.size() ? a[k] : "无";
            const std::string after = k < b.size() ? b[k] : "无";
            if (before != after)
                out.push_back("第" + std::to_string(k + 1) + "项: " + before + " → " + after);
        }
        return out;
    }
    // Any file not ending in .json is compared as GBK text, line by line.
    return DiffTextLines(gatewayBytes, projectBytes);
}

std::vector<TObjectDiff> DiffArchives(const std::string& gatewayArchive,
                                      const std::string& projectArchive, std::string& error) {
    std::vector<TObjectDiff> out;
    std::vector<TArchiveFile> theirs, ours;
    // A gateway archive that cannot be read fails the whole comparison: error is set and no files
    // are returned.
    if (!ReadArchiveFiles(gatewayArchive, theirs, kMaxEntryBytes, kMaxEntries)) {
        error = "网关文件不是有效的压缩文件";
        return out;
    }
    // An empty projectArchive leaves ours empty, so every gateway file is reported as removed.
    if (!projectArchive.empty() &&
        !ReadArchiveFiles(projectArchive, ours, kMaxEntryBytes, kMaxEntries)) {
        error = "工程编译文件无效";
        return out;
    }
    // Gateway files are indexed by name, and each project file that finds its match erases it, so
    // whatever remains exists only on the gateway. If a name repeats in the gateway archive, the
    // last entry wins.
    std::map<std::string, const TArchiveFile*> onGateway;
    for (const auto& f : theirs)
        onGateway[f.name] = &f;
    for (const auto& f : ours) {
        auto it = onGateway.find(f.name);
        if (it == onGateway.end()) {
            out.push_back({TObjectDiff::Added, f.name, {}});
            continue;
        }
        const TArchiveFile& g = *it->second;
        onGateway.erase(it);
        // A pair is skipped only when the bytes match and neither side reported a read problem. A
        // problem is shown instead of a content diff, and the gateway's problem takes precedence.
        if (g.bytes == f.bytes && g.problem.empty() && f.problem.empty()) continue;
        TObjectDiff d{TObjectDiff::Changed, f.name, {}};
        if (!g.problem.empty())
            d.entries.push_back("网关文件: " + g.problem);
        else if (!f.problem.empty())
            d.entries.push_back("工程文件: " + f.problem);
        else
            d.entries = DiffObjectFile(f.name, g.bytes, f.bytes);
        out.push_back(d);
    }
    // Removed files come out in name order, after the added and changed files, which follow
    // project-archive order.
    for (const auto& [name, f] : onGateway)
        out.push_back({TObjectDiff::Removed, name, {}});
    return out;
}

TDiffPreparation::TDiffPreparation() = default;

// Deleting the scratch directory also removes the compile output and the downloaded archive, so
// the preparation must outlive FetchAndDiff.
TDiffPreparation::~TDiffPreparation() {
    if (!scratch.empty()) DeleteDirTree(scratch);
}

std::unique_ptr<TDiffPreparation> PrepareGatewayDiff(TApplicationVesk& app,
                                                     const std::string& hostText) {
    auto p = std::make_unique<TDiffPreparation>();
    p->host = Trim(hostText);
    // Each early return leaves error set, and FetchAndDiff checks it before touching the network.
    // The host is trimmed first so surrounding spaces do not fail the IPv4 check.
    if (!IsIPv4(p->host)) {
        p->error = "无效网关:" + p->host;
        return p;
    }
    if (!app.IsOpen()) {
        p->error = "请先打开工程！";
        return p;
    }
    // mkdtemp fills in the six X characters in place and returns null on failure, which leaves
    // scratch empty.
    char tmpl[] = "/tmp/vesk-diff-XXXXXX";
    if (const char* made = ::mkdtemp(tmpl)) p->scratch = made;
    if (p->scratch.empty()) {
        p->error = "无法创建临时目录";
        return p;
    }
    const std::string file = JoinPath(p->scratch, app.projectFile);
    // The project file is copied into the scratch directory so the compile writes its output
    // there. If the write fails, the function returns with error as WriteFileBytes set it.
    if (!WriteFileBytes(file, app.ProjectBytes(app.projectFile), &p->error)) return p;
    // The compile's own lines belong to a compile, not to a comparison.
    TCapturingLog compileLog;
    std::vector<THostCompileReport> reports;
    {
        TThreadLogScope scope(&compileLog);
        reports = CompileAll(app, {p->host}, file, p->scratch);
    }
    // Only the first report is read, since only one host was compiled. A compile that ran but had
    // errors still goes on and only records compileErrors.
    if (reports.empty() || !reports.front().ran) {
        p->error = "编译失败";
        return p;
    }
    p->compileErrors = reports.front().errors;
    const std::string ours = ArchivePath(p->scratch, p->host);
    // If no archive was produced for this host, projectArchive stays empty, which DiffArchives
    // treats as a project with nothing for the gateway.
    if (FileExists(ours)) p->projectArchive = ours;
    return p;
}

TGatewayDiff FetchAndDiff(const TDiffPreparation& prepared, uint16_t filePort,
                          const TFileManageOptions& options) {
    TGatewayDiff r;
    if (!prepared.error.empty()) {
        r.error = prepared.error;
        return r;
    }
    const std::string fromGateway = JoinPath(prepared.scratch, "gateway.prj");
    {
        // The transfer's own lines ("读取完毕") are not part of the comparison.
        TCapturingLog readLog;
        TThreadLogScope scope(&readLog);
        tFileManage files(options);
        if (!files.download(prepared.host, filePort, kRemoteArchiveName, fromGateway)) {
            const auto lines = readLog.Lines();
            // The last captured log line, if any, is appended as the reason.
            r.error = "读取网关文件失败" + (lines.empty() ? std::string() : ": " + lines.back());
            return r;
        }
    }
    r.files = DiffArchives(fromGateway, prepared.projectArchive, r.error);
    // ok is true only when both archives were read. compileErrors is copied even when the
    // comparison failed.
    r.ok = r.error.empty();
    r.compileErrors = prepared.compileErrors;
    return r;
}

TGatewayDiff DiffWithGateway(TApplicationVesk& app, const std::string& host, uint16_t filePort,
                             const TFileManageOptions& options) {
    // The temporary preparation lives until the full expression ends, so its scratch directory
    // survives the FetchAndDiff call.
    return FetchAndDiff(*PrepareGatewayDiff(app, host), filePort, options);
}

std::vector<std::string> DiffReport(const std::vector<TObjectDiff>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) {
        const char* kind = f.kind == TObjectDiff::Added
                               ? "新增 "
                               : (f.kind == TObjectDiff::Removed ? "删除 " : "修改 ");
        // Names come from the gateway: shown, never obeyed by a terminal.
        out.push_back(kind + EscapeControls(f.file));
        for (const auto& e : f.entries)
            out.push_back("    " + EscapeControls(e));
    }
    return out;
}

std::string FormatDiff(const std::vector<TObjectDiff>& files) {
    std::string out;
    for (const auto& line : DiffReport(files))
        out += line + "\n";
    return out;
}

std::string GatewayOfNode(const TTreeNode* node) {
    // Climbs to the root of the tree. Only a root holding THostData gives an address; a null node
    // or any other root gives an empty string.
    while (node && node->Parent())
        node = node->Parent();
    const auto* h = node ? node->DataAs<THostData>() : nullptr;
    return h ? h->ip : std::string();
}

TfmGatewayDiff::TfmGatewayDiff(TApplicationVesk& app) : app_(app) {}

void TfmGatewayDiff::Execute(std::optional<TCategory> shown) {
    // keepTyped keeps an address already typed. A selection in the shown category that belongs to
    // a gateway then overrides it.
    TakeHosts(ProjectHosts(app_), true);
    TWorkspace& ws = app_.Workspace();
    if (shown) {
        const std::string selected = GatewayOfNode(ws.trees[*shown].Selected());
        if (!selected.empty()) hostAddress = selected;
    }
    lines.clear();
    if (onShowModal) onShowModal();
}

TToolJob TfmGatewayDiff::CompareClick() {
    TToolJob job;
    // The compile runs here, on the calling thread. The preparation is shared so that the work
    // lambda keeps its scratch directory alive until that lambda is destroyed.
    auto prepared = std::shared_ptr<TDiffPreparation>(PrepareGatewayDiff(app_, hostAddress));
    auto result = std::make_shared<TGatewayDiff>();
    lines = {kRunning};
    if (onResult) onResult();
    // The port and options are copied at click time, so edits to the dialog's fields during the
    // run do not reach the worker.
    job.work = [prepared, result, port = filePort, options = fileOptions] {
        *result = FetchAndDiff(*prepared, port, options);
    };
    // done captures this, so the dialog must outlive the job. On failure only the error is shown.
    // On success the compile-error note comes first, then 相同 if no file differs, then the report.
    job.done = [this, result] {
        lines.clear();
        if (!result->ok) {
            lines.push_back(result->error);
        } else {
            if (result->compileErrors) lines.push_back(kCompileErrors);
            if (result->files.empty()) lines.push_back(kSame);
            for (auto& l : DiffReport(result->files))
                lines.push_back(std::move(l));
        }
        if (onResult) onResult();
    };
    return job;
}

} // namespace vesk
