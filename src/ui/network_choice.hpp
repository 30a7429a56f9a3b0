#pragma once
// Which network searches and "setip" go to: every IPv4 interface of the machine with
// its broadcast address, plus "all" (255.255.255.255). The choice holds for the run.
#include <QComboBox>

namespace vesk::ui {

class TNetworkChoice : public QComboBox {
    Q_OBJECT
  public:
    explicit TNetworkChoice(QWidget* parent = nullptr);
    // Re-reads the interfaces and selects the current choice.
    void Reload();
};

} // namespace vesk::ui
