#pragma once
// The core's log sink and prompt, answered by Qt widgets. Both may be called from a
// worker thread; they hop to the GUI thread.
#include "common/log.hpp"
#include "common/prompt.hpp"

#include <QPointer>

class QPlainTextEdit;
class QWidget;

namespace vesk::ui {

class TMemoLog : public ILogSink {
  public:
    explicit TMemoLog(QPlainTextEdit* memo) : memo_(memo) {}
    void Line(const std::string& text) override;
    void Clear() override;

  private:
    QPointer<QPlainTextEdit> memo_;
};

class TQtPrompt : public IPrompt {
  public:
    explicit TQtPrompt(QWidget* owner) : owner_(owner) {}
    TAnswer Ask(const std::string& text, bool withCancel) override;
    TAnswer AskDetailed(const std::string& text, const std::string& detail,
                        bool withCancel) override;
    void Message(const std::string& text, const std::string& caption) override;
    void Information(const std::string& text, const std::string& caption) override;

  private:
    QPointer<QWidget> owner_;
};

} // namespace vesk::ui
