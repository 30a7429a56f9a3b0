#pragma once
// A modal dialog seen from the core: the dialog class holds its controls' state and
// rules; the GUI (or a test) supplies how it is shown and filled.
#include <functional>

namespace vesk {

class TDialog {
  public:
    virtual ~TDialog() = default;
    // Shows the dialog modally; true for OK. Without a shower the answer is Cancel.
    bool ShowModal() { return onShowModal ? onShowModal() : false; }
    std::function<bool()> onShowModal;
};

} // namespace vesk
