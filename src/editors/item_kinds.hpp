#pragma once
// What makes scenes and timers differ in the one item editor (editors/item_editor.hpp):
// their records, dialogs, texts, grid columns, file elements, compile and commands.
#include "editors/editor.hpp"
#include "editors/scene_compiler.hpp"
#include "editors/scene_data.hpp"
#include "editors/scene_dialogs.hpp"
#include "editors/scene_grid.hpp"
#include "editors/timer_data.hpp"
#include "editors/timer_dialogs.hpp"
#include "editors/timer_grid.hpp"
#include "editors/workspace.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace vesk {

class TGridModel;

// How an item's tree label is written: after a create, after a change, after a load.
enum class TItemLabelForm { Created, Changed, Loaded };

struct TSceneKind {
    using TNode = TSceneNodeData;
    using TAction = TSceneData;
    using THost = TSceneHostNodeData;
    using TItemDialog = TfmSceneName;
    using THostDialog = TSceneHostDialog;

    static constexpr TCategory kCategory = catScenes;
    static constexpr int kNumber = scNumber, kObject = scObject, kAddress = scAddress,
                         kName = scName, kDelete = scDelete;
    // Rows are kept in delay order and numbered 1..n after every change.
    static constexpr int kSortColumn = scDelay;
    static constexpr bool kRenumbers = true;
    // Every data row is an action, numbered or not.
    static constexpr bool kOnlyNumberedRows = false;
    // A new gateway must have a well-formed address; a taken one is reported.
    static constexpr bool kChecksNewHost = true;
    static constexpr bool kActivatesOnChange = true;
    // Gateway command code of an action; -1: not a command of scenes.
    static constexpr int CommandCode(TGridAction a) {
        return a == TGridAction::Call ? 1 : a == TGridAction::DeleteOnGateway ? 5 : -1;
    }

    static constexpr const char* kCaption = "场景编辑";
    static constexpr const char* kNoItem = "无场景信息！";
    static constexpr const char* kNameLog = "场景名称:";
    static constexpr const char* kTaken = "已存在场景:";
    static constexpr const char* kNoActions = "无场景指令！";
    static constexpr const char* kOutOfRange = "场景号超出范围:";
    static constexpr const char* kFilePrefix = "s";
    static constexpr const char* kItemElement = "scene";
    static constexpr const char* kActionsElement = "scenes";
    static constexpr const char* kActionElement = "opt";

    static bool OpenItemDialog(TItemDialog& d, const TTreeNode* node) { return d.EditScene(node); }
    static std::string Label(const TNode& item, TItemLabelForm form);
    static std::vector<std::string> RowCells(const TAction& a, size_t index);
    static TAction ActionFromRow(const TGridModel& g, int row, const TSysDefines& defs);
    // The cells of a first row, or of a row added without a current one to copy.
    static void DefaultRow(TGridModel& g, int row, const TNode& item, const TSysDefines& defs);
    static void WriteAction(pugi::xml_node& node, const TAction& a);
    static TAction ReadAction(const pugi::xml_node& node, const TSysDefines& defs);
    static std::string ActionLine(const TSysDefines& defs, const TAction& a);
    static TObjectFile Compose(const std::vector<std::string>& lines);
    static void Compile(const TSysDefines& defs, const std::string& ip,
                        const pugi::xml_node& section, TCompileContext& ctx);
    static std::optional<std::string> CommandFrame(long long number, uint8_t code);
};

struct TTimerKind {
    using TNode = TTimerNodeData;
    using TAction = TTimerData;
    using THost = TTimerHostNodeData;
    using TItemDialog = TfmNewTimerContext;
    using THostDialog = TfmNewTimerHost;

    static constexpr TCategory kCategory = catTimers;
    static constexpr int kNumber = tcNumber, kObject = tcObject, kAddress = tcAddress,
                         kName = tcName, kDelete = tcDelete;
    static constexpr int kSortColumn = -1;
    static constexpr bool kRenumbers = false;
    // A row whose number was cleared keeps the action it had.
    static constexpr bool kOnlyNumberedRows = true;
    static constexpr bool kChecksNewHost = false;
    static constexpr bool kActivatesOnChange = false;
    static constexpr int CommandCode(TGridAction a) {
        switch (a) {
        case TGridAction::SwitchOn:
            return 1;
        case TGridAction::SwitchOff:
            return 0;
        case TGridAction::DeleteOnGateway:
            return 5;
        default:
            return -1;
        }
    }

    static constexpr const char* kCaption = "定时编辑";
    static constexpr const char* kNoItem = "无定时信息！";
    static constexpr const char* kNameLog = "定时名称:";
    static constexpr const char* kTaken = "已存在定时:";
    static constexpr const char* kNoActions = "无定时指令！";
    static constexpr const char* kOutOfRange = "定时号超出范围:";
    static constexpr const char* kFilePrefix = "t";
    static constexpr const char* kItemElement = "device";
    static constexpr const char* kActionsElement = "timers";
    static constexpr const char* kActionElement = "timer";

    static bool OpenItemDialog(TItemDialog& d, const TTreeNode* node) { return d.EditTimer(node); }
    static std::string Label(const TNode& item, TItemLabelForm form);
    static std::vector<std::string> RowCells(const TAction& a, size_t index);
    static TAction ActionFromRow(const TGridModel& g, int row, const TSysDefines& defs);
    static void DefaultRow(TGridModel& g, int row, const TNode& item, const TSysDefines& defs);
    static void WriteAction(pugi::xml_node& node, const TAction& a);
    static TAction ReadAction(const pugi::xml_node& node, const TSysDefines& defs);
    static std::string ActionLine(const TSysDefines& defs, const TAction& a);
    static TObjectFile Compose(const std::vector<std::string>& lines);
    static void Compile(const TSysDefines& defs, const std::string& ip,
                        const pugi::xml_node& section, TCompileContext& ctx);
    static std::optional<std::string> CommandFrame(long long number, uint8_t code);
};

} // namespace vesk
