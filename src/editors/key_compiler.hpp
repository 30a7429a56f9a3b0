#pragma once
// Key bindings in the forms a gateway takes: key and object codes, one entry per key
// for the key files k<group>.json, and the frames that write or clear one binding.
// Shared by the panel, sensor and virtual key editors.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace vesk {

struct TType;
class TSysDefines;
class tTcpCmd;
struct TCompileContext;

// Virtual keys live in the gateway's own key block.
constexpr uint32_t kVirtualKeyBase = 0x0EFE0000u;
// A key travels in one byte of its key code; a larger number would land on another key.
constexpr long long kMaxKeyNumber = 0xFF;
// A panel id fills the upper half of the key code.
constexpr long long kMaxPanelId = 0xFFFF;

// The object code of an address of a type; none for no type or an address that does
// not fit the type.
std::optional<uint32_t> ObjectCode(const std::string& address, const TType* type);

// Panel key: panel id * 65536 + key; virtual key: 0x0EFE0000 + panel id * 256 + key.
// None when the key is not a decimal number up to 255 or the panel id does not fit.
std::optional<uint32_t> KeyCode(long long panelId, const std::string& key, bool isVirtual);

// One key row as texts, from the project file (objects by type key) or from the grid
// (objects by type name).
struct TKeyRow {
    std::string key, group;
    std::string exeObj, exeAddr, exeMode;
    std::string dispObj, dispAddr, dispMode;
};

enum class TKeyResult {
    Entry,   // compiled
    Unbound, // neither side binds anything: no entry, nothing to report
    Error,   // something is bound but the key cannot be compiled
};

struct TKeyEntry {
    TKeyResult result = TKeyResult::Unbound;
    std::string text; // the entry; empty unless result is Entry
    int group = 0;
};

// The compiled binding of one key row.
struct TKeyBinding {
    uint32_t key = 0;
    uint32_t obj = 0;
    int mode = 0;
    uint32_t fback = 0;
    int fbmode = 0;
};

// Key file entry; the row's objects are type keys.
TKeyEntry KeyEntry(const TSysDefines& defs, long long panelId, const TKeyRow& row, bool isVirtual);
// {"key":"...","obj":"...","mode":M,"fback":"...","fbmode":B}
std::string KeyEntryText(const TKeyBinding& b);

// The 22-byte frame that writes one binding; the row's objects are type names and its
// group is not looked at. Empty when the key binds nothing or cannot be compiled.
std::string SetFrame(const TSysDefines& defs, long long panelId, const TKeyRow& row,
                     bool isVirtual);
// Same, telling an unbound row from one in error.
TKeyResult SetFrameOf(const TSysDefines& defs, long long panelId, const TKeyRow& row,
                      bool isVirtual, std::string& frame);

// The 12-byte frame that clears one binding; it carries the key code the set frame and
// the key files use. Empty when the key is not a number up to 255.
std::string ClearFrame(long long panelId, const std::string& key, bool isVirtual);

// "编译k" + group + ".json-按键" + key + "出错"
std::string KeyErrorLine(const TKeyRow& row);

// The compile of a "panel"/"sence" section (isVirtual false) or of the "virtual" section
// for one gateway: every entry goes to ctx.takeKeyEntry in file order, every key that
// is bound but cannot be compiled is logged.
void CompileKeySection(const TSysDefines& defs, const std::string& ip,
                       const pugi::xml_node& section, bool isVirtual, TCompileContext& ctx);

// The exchanges of "设置" and "清除", one frame per row in order. Set: "设置完成!" per
// answered row; stops with "设置失败!" when a row got no reply and, for panel keys (not
// byReply), first with "连接失败!" when a frame could not be sent. Clear: two attempts
// per row, "清除完成!" or "清除失败!" and stop. False when stopped early.
bool SendSetFrames(tTcpCmd& cmd, const std::string& ip, uint16_t port,
                   const std::vector<std::string>& frames, int readTimeoutMs, bool byReply);
bool SendClearFrames(tTcpCmd& cmd, const std::string& ip, uint16_t port,
                     const std::vector<std::string>& frames, int readTimeoutMs);

} // namespace vesk
