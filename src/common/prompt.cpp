/*
 * Holds the process-wide prompt in an atomic pointer and falls back to a default that only logs
 * when none is installed.
 */
#include "common/prompt.hpp"

#include "common/log.hpp"

#include <atomic>

namespace vesk {

namespace {
class TDefaultPrompt : public IPrompt {
  public:
    TAnswer Ask(const std::string& text, bool withCancel) override {
        LogLine(text);
        // With no user to ask, the answer that changes nothing is returned.
        return withCancel ? TAnswer::Cancel : TAnswer::No;
    }
    void Message(const std::string& text, const std::string& caption) override {
        LogLine(caption.empty() ? text : caption + ": " + text);
    }
};
TDefaultPrompt g_default;
std::atomic<IPrompt*> g_prompt{nullptr};
} // namespace

IPrompt* SetPrompt(IPrompt* prompt) {
    // The previous prompt is returned so that TPromptScope can put it back.
    return g_prompt.exchange(prompt);
}

IPrompt& Prompt() {
    IPrompt* p = g_prompt.load();
    return p ? *p : g_default;
}

} // namespace vesk
