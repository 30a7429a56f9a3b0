#pragma once
// Message boxes, seen from the core. The GUI answers with real dialogs, the CLI with
// its options, tests with scripted answers.
#include <string>

namespace vesk {

enum class TAnswer { Yes, No, Cancel, Ok };

class IPrompt {
  public:
    virtual ~IPrompt() = default;
    // A question with Yes/No (withCancel: Yes/No/Cancel).
    virtual TAnswer Ask(const std::string& text, bool withCancel) = 0;
    // The same question with a second text saying what is at stake; the question keeps
    // its own words.
    virtual TAnswer AskDetailed(const std::string& text, const std::string& detail,
                                bool withCancel) {
        (void)detail;
        return Ask(text, withCancel);
    }
    // A modal message with an OK button (warnings and errors).
    virtual void Message(const std::string& text, const std::string& caption) = 0;
    // The same with the information icon; as Message where there are no icons.
    virtual void Information(const std::string& text, const std::string& caption) {
        Message(text, caption);
    }
};

// The process-wide prompt. Without one installed, questions are answered No (or Cancel
// when offered) and messages go to the log, so nothing is ever overwritten unasked.
IPrompt* SetPrompt(IPrompt* prompt);
IPrompt& Prompt();

class TPromptScope {
  public:
    explicit TPromptScope(IPrompt* p) : previous_(SetPrompt(p)) {}
    ~TPromptScope() { SetPrompt(previous_); }
    TPromptScope(const TPromptScope&) = delete;
    TPromptScope& operator=(const TPromptScope&) = delete;

  private:
    IPrompt* previous_;
};

} // namespace vesk
