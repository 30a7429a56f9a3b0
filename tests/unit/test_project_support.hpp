#pragma once
// A workspace with the device editor and the project manager over a temporary
// project directory, a captured log and scripted answers to questions.
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "editors/app_device_name.hpp"
#include "editors/workspace.hpp"
#include "project/application.hpp"
#include "test_rig.hpp"

#include <deque>
#include <memory>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::testing {

inline const std::string kTemplate = std::string(VESK_DATA) + "/init.db";
inline const std::string kBuildDate = "2026-01-02 03:04";

struct TProjectRig : TCapturedLog, TAnswers<TScriptedPrompt>, TTempDir {
    TWorkspace ws;
    std::unique_ptr<TAppDeviceName> dev;
    std::unique_ptr<TApplicationVesk> app;

    TProjectRig() {
        ws.defs.Load(kProjCatalogue);
        dev = std::make_unique<TAppDeviceName>(ws);
        app = std::make_unique<TApplicationVesk>(ws);
        app->templatePath = kTemplate;
        app->clock = [] { return kBuildDate; };
    }
    ~TProjectRig() {
        if (app) app->WaitForSnapshots();
    }
    TProjectRig(const TProjectRig&) = delete;
    TProjectRig& operator=(const TProjectRig&) = delete;

    TTreeModel& Tree() { return ws.trees[catDevices]; }
    TGridModel& Grid() { return *ws.grids[catDevices]; }

    // The device tree as captions, one line per node, devices indented.
    std::string TreeText() { return testing::TreeText(Tree()); }
};

// Stands in for an editor that follows the device tree: one gateway node per address,
// stored as <host ip="..."/>; records a change for everything the device editor tells it.
class TFollowerEditor : public TEditor {
  public:
    TFollowerEditor(TWorkspace& ws, int category)
        : TEditor(ws, ws.trees[static_cast<size_t>(category)],
                  *ws.grids[static_cast<size_t>(category)]),
          category_(category) {
        ws.editors[static_cast<size_t>(category)] = this;
    }
    ~TFollowerEditor() override { ws_.editors[static_cast<size_t>(category_)] = nullptr; }
    std::vector<std::string> calls;

    void AddHost(const std::string& ip) override {
        calls.push_back("AddHost " + ip);
        Put(ip);
        RecordChange();
    }
    void SyncWithDevices() override { calls.push_back("Sync"); }
    void RenameHost(const std::string& o, const std::string& n) override {
        calls.push_back("Rename " + o + ">" + n);
        if (TTreeNode* h = FindHostNode(o)) h->DataAs<THostData>()->ip = n;
        RecordChange();
    }
    void DropDevice(TTreeNode* node) override {
        calls.push_back("Drop");
        auto* h = node->DataAs<THostData>();
        if (h && !node->Parent())
            if (TTreeNode* mine = FindHostNode(h->ip)) {
                tree_.Remove(mine);
                RecordChange();
            }
    }
    void DeleteNode(TTreeNode* node) override {
        calls.push_back("Delete");
        tree_.Remove(node);
        RecordChange();
    }
    void SaveSection(pugi::xml_node& section) override {
        for (size_t i = 0; i < tree_.Count(); ++i)
            section.append_child("host").append_attribute("ip") =
                tree_.Root(i)->DataAs<THostData>()->ip.c_str();
    }
    void LoadSection(const pugi::xml_node& section) override {
        tree_.Clear();
        for (pugi::xml_node h : section.children("host"))
            Put(h.attribute("ip").value());
    }
    std::string Hosts() const {
        std::string out;
        for (size_t i = 0; i < tree_.Count(); ++i)
            out += tree_.Root(i)->DataAs<THostData>()->ip + ";";
        return out;
    }

  private:
    void Put(const std::string& ip) {
        auto d = std::make_unique<THostData>();
        d->ip = ip;
        tree_.Add(nullptr, ip, std::move(d));
    }
    int category_;
};

// Answers the gateway dialog as a user would: sets the fields, presses "确认".
inline void AnswerDevDialog(TfmDevName& dlg, std::function<void(TfmDevName&)> fill) {
    dlg.onShowModal = [&dlg, fill] {
        fill(dlg);
        return dlg.Validate();
    };
}

} // namespace vesk::testing
