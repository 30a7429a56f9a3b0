/*
 * Turns a key row into a binding of numeric codes, and from that into a JSON key-file entry or a
 * binary set frame. It also builds clear frames, compiles the keys of one gateway in a project
 * section into the compile context, and sends lists of frames. Both outputs go through Bind. The
 * file path looks types up by key and accepts any non-negative mode, while the frame path looks
 * them up by display name and limits the mode to one byte. Rows that fail are logged and set
 * ctx.failedLine, and compiling goes on with the next row.
 */
#include "editors/key_compiler.hpp"

#include "editors/section_xml.hpp"

#include "catalogue/sys_defines.hpp"
#include "comm/tcp_cmd.hpp"
#include "comm/vesk_protocol.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/strings.hpp"
#include "editors/editor.hpp"
#include "editors/scene_compiler.hpp"

#include <pugixml.hpp>

#include <climits>
#include <functional>

namespace vesk {

namespace {

// Mode text that marks a side as unused.
const char* const kNoMode = "无";

// A side counts only when its first field is set and its mode is neither empty nor "无".
bool SideUsed(const std::string& first, const std::string& mode) {
    return !first.empty() && !mode.empty() && mode != kNoMode;
}

// A row with neither side used is Unbound, and callers skip it without reporting an error.
bool Bound(const TKeyRow& row) {
    return SideUsed(row.exeAddr, row.exeMode) || SideUsed(row.dispObj, row.dispMode);
}

using TTypeLookup = std::function<const TType*(const std::string&)>;

// Steps shared by the key file entry and the set frame: the key code, then each side.
// maxMode: the set frame carries the mode in one byte, where a larger code would
// become another mode; the key file writes it in decimal.
TKeyResult Bind(long long panelId, const TKeyRow& row, bool isVirtual, const TTypeLookup& typeOf,
                int maxMode, TKeyBinding& b) {
    if (!Bound(row)) return TKeyResult::Unbound;
    // The key code is checked before the sides, so a bad key number fails the row even when both
    // sides are well formed.
    auto key = KeyCode(panelId, row.key, isVirtual);
    if (!key) return TKeyResult::Error;
    b.key = *key;
    if (SideUsed(row.exeAddr, row.exeMode)) {
        const TType* t = typeOf(row.exeObj);
        // ObjectCode gives nullopt for a null type, so t is non-null by the time FeedbackCode
        // dereferences it.
        auto obj = ObjectCode(row.exeAddr, t);
        if (!obj) return TKeyResult::Error;
        int mode = TSysDefines::FeedbackCode(*t, row.exeMode);
        // With maxMode 0xFF, a mode code of 300 fails the frame but is accepted in the key file.
        if (mode < 0 || mode > maxMode) return TKeyResult::Error;
        b.obj = *obj;
        b.mode = mode;
    }
    if (SideUsed(row.dispObj, row.dispMode)) {
        auto fback = ObjectCode(row.dispAddr, typeOf(row.dispObj));
        if (!fback) return TKeyResult::Error;
        b.fback = *fback;
        // Maps "跟随" to 1, "反显" to 128 and any other mode to 0; the display mode is not checked
        // against the type.
        b.fbmode = row.dispMode == "跟随" ? 1 : (row.dispMode == "反显" ? 128 : 0);
    }
    return TKeyResult::Entry;
}

// Writes big-endian: 0x01020304 becomes the bytes 01 02 03 04.
void PutBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The execute address is read from the element "idAddr", not from "exeAddr".
TKeyRow RowOf(const pugi::xml_node& panel) {
    TKeyRow r;
    r.key = XmlText(panel, "key");
    r.group = XmlText(panel, "group");
    r.exeObj = XmlText(panel, "exeObj");
    r.exeAddr = XmlText(panel, "idAddr");
    r.exeMode = XmlText(panel, "exeMode");
    r.dispObj = XmlText(panel, "dispObj");
    r.dispAddr = XmlText(panel, "dispAddr");
    r.dispMode = XmlText(panel, "dispMode");
    return r;
}

void CompileKeys(const TSysDefines& defs, long long panelId, const pugi::xml_node& panels,
                 bool isVirtual, TCompileContext& ctx) {
    for (pugi::xml_node p : panels.children("panel")) {
        TKeyRow row = RowOf(p);
        TKeyEntry e = KeyEntry(defs, panelId, row, isVirtual);
        if (e.result == TKeyResult::Entry) {
            // When takeKeyEntry is not set, compiled entries are dropped without an error.
            if (ctx.takeKeyEntry) ctx.takeKeyEntry(e.group, e.text);
        } else if (e.result == TKeyResult::Error) {
            LogLine(KeyErrorLine(row));
            ctx.failedLine = true;
        }
    }
}

} // namespace

std::optional<uint32_t> ObjectCode(const std::string& address, const TType* type) {
    if (!type) return std::nullopt;
    return ObjectCode(*type, address);
}

// The key must be all digits, with the panel in 0..kMaxPanelId and the key at most kMaxKeyNumber.
// Physical panel 2 key 5 gives 2*65536+5 = 131077; a virtual key gives kVirtualKeyBase + id*256 +
// key.
std::optional<uint32_t> KeyCode(long long panelId, const std::string& key, bool isVirtual) {
    if (!IsDigits(key) || panelId < 0 || panelId > kMaxPanelId) return std::nullopt;
    long long k = DigitsValue(key);
    if (k > kMaxKeyNumber) return std::nullopt;
    const auto id = static_cast<uint32_t>(panelId);
    const auto kk = static_cast<uint32_t>(k);
    if (isVirtual) return kVirtualKeyBase + id * 256u + kk;
    return id * 65536u + kk;
}

std::string KeyEntryText(const TKeyBinding& b) {
    // key, obj and fback are written with Hex8, while mode and fbmode are written in decimal.
    return "{\"key\":\"" + Hex8(b.key) + "\",\"obj\":\"" + Hex8(b.obj) +
           "\",\"mode\":" + std::to_string(b.mode) + ",\"fback\":\"" + Hex8(b.fback) +
           "\",\"fbmode\":" + std::to_string(b.fbmode) + "}";
}

TKeyEntry KeyEntry(const TSysDefines& defs, long long panelId, const TKeyRow& row, bool isVirtual) {
    TKeyEntry e;
    TKeyBinding b;
    e.result = Bind(
        panelId, row, isVirtual, [&](const std::string& k) { return defs.FindType(k); }, INT_MAX,
        b);
    if (e.result != TKeyResult::Entry) return e;
    // The group is checked only after Bind, so an unbound row with a bad group still comes out as
    // Unbound.
    if (!IsDigits(row.group) || DigitsValue(row.group) > INT_MAX) {
        e.result = TKeyResult::Error;
        return e;
    }
    e.group = static_cast<int>(DigitsValue(row.group));
    e.text = KeyEntryText(b);
    return e;
}

TKeyResult SetFrameOf(const TSysDefines& defs, long long panelId, const TKeyRow& row,
                      bool isVirtual, std::string& frame) {
    // The frame is cleared first, so it stays empty for Unbound and Error. The payload is
    // 4+4+1+4+1 = 14 bytes.
    frame.clear();
    TKeyBinding b;
    TKeyResult r = Bind(
        panelId, row, isVirtual, [&](const std::string& n) { return defs.FindTypeByName(n); }, 0xFF,
        b);
    if (r != TKeyResult::Entry) return r;
    std::string payload;
    PutBe32(payload, b.key);
    PutBe32(payload, b.obj);
    payload.push_back(static_cast<char>(b.mode));
    PutBe32(payload, b.fback);
    payload.push_back(static_cast<char>(b.fbmode & 0xFF));
    frame = tVeskProtocol::makeFrame(kFrameHead, 0x0E, 0x10, 0xFE, 0x0A, 0x01, payload);
    return r;
}

std::string SetFrame(const TSysDefines& defs, long long panelId, const TKeyRow& row,
                     bool isVirtual) {
    std::string frame;
    // The result is discarded; an empty frame means the row was unbound or failed.
    SetFrameOf(defs, panelId, row, isVirtual, frame);
    return frame;
}

std::string ClearFrame(long long panelId, const std::string& key, bool isVirtual) {
    auto code = KeyCode(panelId, key, isVirtual);
    // An invalid key code gives an empty frame, which the Send functions skip.
    if (!code) return {};
    const uint32_t c = *code;
    return makeValueFrame(kFrameHead, 0x0E, 0x10, 0xFE, 0x0A, 0xFE, (c >> 24) & 0xFF,
                          (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

std::string KeyErrorLine(const TKeyRow& row) {
    // A digit group is printed through DecimalOf; any other group is printed as written.
    std::string group = IsDigits(row.group) ? DecimalOf(row.group) : row.group;
    return "编译k" + group + ".json-按键" + row.key + "出错";
}

void CompileKeySection(const TSysDefines& defs, const std::string& ip,
                       const pugi::xml_node& section, bool isVirtual, TCompileContext& ctx) {
    // Only hosts whose ip matches are compiled. Virtual keys use panel id 0 with the host's own
    // panels; otherwise each data element's id is the panel id.
    for (pugi::xml_node host : section.children("host")) {
        if (XmlText(host, "ip") != ip) continue;
        // Keys go to the collection; the folder is needed only when the key files are written.
        EnsureDir(ctx.hostDir);
        if (isVirtual) {
            CompileKeys(defs, 0, host.child("panels"), true, ctx);
            continue;
        }
        for (pugi::xml_node data : host.child("list").children("data")) {
            std::string idText = XmlText(data, "id");
            int32_t id;
            // A non-integer id stops the whole section after the prompt, so the data elements
            // after it are not compiled.
            if (!ParseIdNumber(idText, id)) {
                ctx.failedLine = true;
                Prompt().Message(NotIntegerText(idText), "错误");
                return;
            }
            CompileKeys(defs, id, data.child("panels"), false, ctx);
        }
    }
}

bool SendSetFrames(tTcpCmd& cmd, const std::string& ip, uint16_t port,
                   const std::vector<std::string>& frames, int readTimeoutMs, bool byReply) {
    // Empty frames are skipped, and the loop stops at the first failure. With byReply false, a
    // send that did not go out is reported as a connection failure before the reply is checked.
    for (const auto& frame : frames) {
        if (frame.empty()) continue;
        std::string reply = cmd.execute(ip, port, frame, readTimeoutMs);
        if (!byReply && !cmd.lastSent()) {
            LogLine("连接失败!");
            return false;
        }
        if (reply.empty()) {
            LogLine("设置失败!");
            return false;
        }
        LogLine("设置完成!");
    }
    return true;
}

bool SendClearFrames(tTcpCmd& cmd, const std::string& ip, uint16_t port,
                     const std::vector<std::string>& frames, int readTimeoutMs) {
    for (const auto& frame : frames) {
        if (frame.empty()) continue;
        std::string reply = cmd.execute(ip, port, frame, readTimeoutMs);
        // An empty reply is retried once before the clear counts as failed.
        if (reply.empty()) reply = cmd.execute(ip, port, frame, readTimeoutMs);
        if (reply.empty()) {
            LogLine("清除失败!");
            return false;
        }
        LogLine("清除完成!");
    }
    return true;
}

} // namespace vesk
