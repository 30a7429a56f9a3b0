/*
 * Implements the static hooks of the scene and timer kinds that the item editor is built on. Each
 * kind moves an action between grid cells, the XML elements of the project section and one
 * compiled text line. It also fills default cells for new rows, and hands compile, file
 * composition and command frames to the scene or timer compiler functions. The grid shows and
 * reads the object type by name, but the file stores it by typeKey, so reading the grid uses
 * FindTypeByName and reading the file uses FindType.
 */
#include "editors/item_kinds.hpp"

#include "common/grid_model.hpp"
#include "editors/section_xml.hpp"
#include "editors/timer_compiler.hpp"

#include <pugixml.hpp>

namespace vesk {

namespace {

// An action whose object type was not found shows a blank object cell instead of failing.
std::string TypeName(const TType* t) {
    return t ? t->name : "";
}

// Gives the object cell of a default row; it is empty when no types are defined.
std::string FirstTypeName(const TSysDefines& defs) {
    const auto& types = defs.types();
    return types.empty() ? std::string() : types.front()->name;
}

} // namespace

// Scene labels ignore the form, and the four name parts are joined without separators: id 3 with
// names "A", "B", "", "" gives "场景3 (AB)".
std::string TSceneKind::Label(const TNode& s, TItemLabelForm) {
    return "场景" + std::to_string(s.id) + " (" + s.name1 + s.name2 + s.name3 + s.name4 + ")";
}

// index is zero-based, so the first action shows the number "1"; the last cell is the fixed text
// of the delete column.
std::vector<std::string> TSceneKind::RowCells(const TAction& a, size_t index) {
    return {
        std::to_string(index + 1), TypeName(a.tyObject), a.idAddr, a.name, a.opt, a.delay, "删除"};
}

// Reads back what RowCells wrote, except the number and delete cells; an object name that matches
// no type gives a null type.
TSceneData TSceneKind::ActionFromRow(const TGridModel& g, int row, const TSysDefines& defs) {
    TSceneData a;
    a.tyObject = defs.FindTypeByName(g.Cell(scObject, row));
    a.idAddr = g.Cell(scAddress, row);
    a.name = g.Cell(scName, row);
    a.opt = g.Cell(scOperation, row);
    a.delay = g.Cell(scDelay, row);
    return a;
}

// The name cell is left as it was, and scenes do not use the item.
void TSceneKind::DefaultRow(TGridModel& g, int row, const TNode&, const TSysDefines& defs) {
    g.SetCell(scObject, row, FirstTypeName(defs));
    g.SetCell(scAddress, row, "1,1");
    g.SetCell(scOperation, row, "无");
    g.SetCell(scDelay, row, "1");
}

// A missing type is written as empty text; scene ReadAction then gets whatever FindType returns
// for an empty key.
void TSceneKind::WriteAction(pugi::xml_node& opt, const TAction& a) {
    XmlAddText(opt, "tyObject", a.tyObject ? a.tyObject->typeKey : "");
    XmlAddText(opt, "idAddr", a.idAddr);
    XmlAddText(opt, "name", a.name);
    XmlAddText(opt, "opt", a.opt);
    XmlAddText(opt, "delay", a.delay);
}

TSceneData TSceneKind::ReadAction(const pugi::xml_node& o, const TSysDefines& defs) {
    TSceneData a;
    a.tyObject = defs.FindType(XmlText(o, "tyObject"));
    a.idAddr = XmlText(o, "idAddr");
    a.name = XmlText(o, "name");
    a.opt = XmlText(o, "opt");
    a.delay = XmlText(o, "delay");
    return a;
}

std::string TSceneKind::ActionLine(const TSysDefines& defs, const TAction& a) {
    return ActionJson(defs, a.tyObject ? a.tyObject->typeKey : "", a.idAddr, a.delay, a.opt);
}

TObjectFile TSceneKind::Compose(const std::vector<std::string>& lines) {
    return ComposeSceneFile(lines);
}

void TSceneKind::Compile(const TSysDefines& defs, const std::string& ip,
                         const pugi::xml_node& section, TCompileContext& ctx) {
    CompileSceneSection(defs, ip, section, ctx);
}

std::optional<std::string> TSceneKind::CommandFrame(long long number, uint8_t code) {
    return SceneCommandFrame(number, code);
}

// Only timer labels vary by form: id 2 with name "X" gives "定时2 (X)" when Created, "定时2(X)" when
// Changed and "定时2  (X)" when Loaded.
std::string TTimerKind::Label(const TNode& t, TItemLabelForm form) {
    const char* gap =
        form == TItemLabelForm::Created ? " (" : (form == TItemLabelForm::Changed ? "(" : "  (");
    return "定时" + std::to_string(t.id) + gap + t.name1 + t.name2 + t.name3 + t.name4 + ")";
}

std::vector<std::string> TTimerKind::RowCells(const TAction& a, size_t index) {
    return {
        std::to_string(index + 1), TypeName(a.tyObject), a.idAddr, a.name, a.timer, a.opt, "删除"};
}

TTimerData TTimerKind::ActionFromRow(const TGridModel& g, int row, const TSysDefines& defs) {
    TTimerData a;
    a.tyObject = defs.FindTypeByName(g.Cell(tcObject, row));
    a.idAddr = g.Cell(tcAddress, row);
    a.name = g.Cell(tcName, row);
    a.timer = g.Cell(tcTime, row);
    a.opt = g.Cell(tcOperation, row);
    return a;
}

void TTimerKind::DefaultRow(TGridModel& g, int row, const TNode& t, const TSysDefines& defs) {
    // Timer 0 takes only the object "定时".
    g.SetCell(tcObject, row, t.id == 0 ? std::string("定时") : FirstTypeName(defs));
    g.SetCell(tcAddress, row, "1,1");
    g.SetCell(tcTime, row, "无");
    g.SetCell(tcOperation, row, "无");
}

void TTimerKind::WriteAction(pugi::xml_node& timer, const TAction& a) {
    // "nil" marks an action without a type, so ReadAction can restore the null instead of looking
    // it up.
    XmlAddText(timer, "tyObject", a.tyObject ? a.tyObject->typeKey : "nil");
    XmlAddText(timer, "idAddr", a.idAddr);
    XmlAddText(timer, "name", a.name);
    XmlAddText(timer, "timer", a.timer);
    XmlAddText(timer, "opt", a.opt);
}

TTimerData TTimerKind::ReadAction(const pugi::xml_node& o, const TSysDefines& defs) {
    TTimerData a;
    std::string kind = XmlText(o, "tyObject");
    // Any other key goes to FindType, so an unknown key can still produce a null type.
    a.tyObject = kind == "nil" ? nullptr : defs.FindType(kind);
    a.idAddr = XmlText(o, "idAddr");
    a.name = XmlText(o, "name");
    a.timer = XmlText(o, "timer");
    a.opt = XmlText(o, "opt");
    return a;
}

// The argument order differs from the scene line: the operation comes before the time.
std::string TTimerKind::ActionLine(const TSysDefines& defs, const TAction& a) {
    return TimerActionJson(defs, a.tyObject ? a.tyObject->typeKey : "", a.idAddr, a.opt, a.timer);
}

TObjectFile TTimerKind::Compose(const std::vector<std::string>& lines) {
    return ComposeTimerFile(lines);
}

void TTimerKind::Compile(const TSysDefines& defs, const std::string& ip,
                         const pugi::xml_node& section, TCompileContext& ctx) {
    CompileTimerSection(defs, ip, section, ctx);
}

std::optional<std::string> TTimerKind::CommandFrame(long long number, uint8_t code) {
    return TimerCommandFrame(number, code);
}

} // namespace vesk
