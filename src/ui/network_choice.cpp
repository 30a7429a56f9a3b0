/*
 * A combo box choosing the broadcast address for UDP traffic: an "all" entry, then one per IPv4
 * address entry with a broadcast address on each interface that is up and can broadcast. Each
 * item's data is the broadcast address, and activating a non-empty one calls SetBroadcastAddress.
 */
#include "ui/network_choice.hpp"

#include "comm/udp_link.hpp"
#include "ui/form_util.hpp"

#include <QNetworkInterface>

namespace vesk::ui {

TNetworkChoice::TNetworkChoice(QWidget* parent) : QComboBox(parent) {
    setObjectName("cbNetwork");
    Reload();
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QString address = itemData(index).toString();
        if (!address.isEmpty()) SetBroadcastAddress(S(address));
    });
}

void TNetworkChoice::Reload() {
    // Blocks signals while the list is rebuilt and reselected, so the rebuild does not report a
    // user choice.
    const QSignalBlocker block(this);
    clear();
    addItem(QStringLiteral("all (%1)").arg(kBroadcastAll), QString(kBroadcastAll));
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanBroadcast))
            continue;
        for (const QNetworkAddressEntry& e : nic.addressEntries()) {
            if (e.ip().protocol() != QAbstractSocket::IPv4Protocol || e.broadcast().isNull())
                continue;
            const QString broadcast = e.broadcast().toString();
            addItem(QStringLiteral("%1 %2 (%3)")
                        .arg(nic.humanReadableName(), e.ip().toString(), broadcast),
                    broadcast);
        }
    }
    const QString current = Q(UdpTarget().address);
    int at = findData(current);
    // An address not in the list is appended and selected.
    if (at < 0) {
        // A target set elsewhere (the command line, a test) stays selectable.
        addItem(current, current);
        at = count() - 1;
    }
    setCurrentIndex(at);
}

} // namespace vesk::ui
