#pragma once
// The pieces unit fixtures are built from: a captured log, answers to questions, a
// temporary folder removed afterwards, the catalogues, text views of trees and grids,
// and the assembled program itself. A fixture takes the pieces it needs as bases.
#include "common/grid_model.hpp"
#include "common/log.hpp"
#include "common/paths.hpp"
#include "common/prompt.hpp"
#include "common/tree_model.hpp"
#include "shell/vesk_app.hpp"

#include <cstdlib>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::testing {

// Folders holding devices/ and types/.
inline const std::string kBundledCatalogue = std::string(VESK_DATA) + "/";
inline const std::string kProjCatalogue = std::string(VESK_FIXTURES) + "/catalogue-proj/";

inline std::string MakeTempDir(const char* tag = "proj") {
    std::string pattern = std::string("/tmp/vesk-") + tag + "-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Answers questions from a queue (then No, or Cancel where offered); keeps the
// questions and the messages apart.
class TScriptedPrompt : public IPrompt {
  public:
    std::deque<TAnswer> answers;
    std::vector<std::string> questions;
    std::vector<std::string> messages;
    TAnswer Ask(const std::string& text, bool withCancel) override {
        questions.push_back(text);
        if (answers.empty()) return withCancel ? TAnswer::Cancel : TAnswer::No;
        TAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void Message(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + "|" + text);
    }
};

// Records questions and message boxes in one list; every question gets `answer`.
struct TRecordingPrompt : IPrompt {
    std::vector<std::string> messages;
    TAnswer answer = TAnswer::No;
    TAnswer Ask(const std::string& text, bool) override {
        messages.push_back(text);
        return answer;
    }
    void Message(const std::string& text, const std::string&) override { messages.push_back(text); }
};

struct TCapturedLog {
    TCapturingLog log;
    TLogScope logScope{&log};
};

template <class Prompt> struct TAnswers {
    Prompt prompt;
    TPromptScope promptScope{&prompt};
};

struct TTempDir {
    std::string dir;
    explicit TTempDir(const char* tag = "proj") : dir(MakeTempDir(tag)) {}
    ~TTempDir() { DeleteDirTree(dir); }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string Path(const std::string& name) const { return JoinPath(dir, name); }
};

// A tree as captions, one line per node, children indented.
inline std::string TreeText(const TTreeModel& tree) {
    std::string out;
    for (TTreeNode* n : tree.AllNodes())
        out += std::string(n->Parent() ? "  " : "") + n->Caption() + "\n";
    return out;
}

// The data rows of a grid, cells joined by "|".
inline std::vector<std::string> GridRows(const TGridModel& g) {
    std::vector<std::string> out;
    for (int r = 1; r < g.RowCount(); ++r) {
        std::string line;
        for (int c = 0; c < g.ColCount(); ++c)
            line += (c ? "|" : "") + g.Cell(c, r);
        out.push_back(line);
    }
    return out;
}

// The program as the window and the CLI assemble it (every editor, the shared dialogs,
// the project manager, the controller with its commands), assembled over a catalogue
// folder once the pieces exist (so the catalogue may be written into the folder).
template <class Prompt = TScriptedPrompt>
struct TAppRig : TTempDir, TCapturedLog, TAnswers<Prompt> {
    std::unique_ptr<TVeskApp> program;
    explicit TAppRig(const char* tag = "app") : TTempDir(tag) {}
    ~TAppRig() {
        if (program) program->project.WaitForSnapshots();
    }
    TVeskApp& Assemble(const std::string& catalogue = kBundledCatalogue) {
        program = std::make_unique<TVeskApp>(catalogue);
        return *program;
    }
};

} // namespace vesk::testing
