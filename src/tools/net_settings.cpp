/*
 * Finds gateways, keeps the host list and the proposed new settings in the dialog's members, and
 * builds the set-address exchange. FillHosts and HostChanged work on the dialog's fields. HostsJob
 * and the job returned by ChangeClick do the network work, and Change runs a whole click at once.
 */
#include "tools/net_settings.hpp"

#include "common/log.hpp"

namespace vesk {

TStrings TfmUdpset::HostsJob(std::atomic<bool>* cancel) {
    TStrings hosts;
    SearchHosts(hosts, cancel);
    return hosts;
}

void TfmUdpset::FillHosts(const TStrings& hosts) {
    // An empty typed host falls back to the first one found; an empty search leaves it empty.
    const std::string typed = hostAddress;
    hostItems = hosts;
    if (!typed.empty())
        hostAddress = typed;
    else if (!hostItems.empty())
        hostAddress = hostItems.front();
}

void TfmUdpset::Refresh(std::atomic<bool>* cancel) {
    FillHosts(HostsJob(cancel));
}

void TfmUdpset::HostChanged(const std::string& text) {
    hostAddress = text;
    const std::string address = CanonicalIPv4(text);
    if (address.empty()) return;
    newAddress = address;
    newMask = "255.255.255.0";
    newGateway = address.substr(0, address.rfind('.')) + ".1";
}

TfmUdpset::TChangeJob TfmUdpset::ChangeClick() {
    Button1Enabled = false;
    newAddress = Trim(newAddress);
    newGateway = Trim(newGateway);
    newMask = Trim(newMask);
    // hostAddress is checked as well, since it goes into the datagram beside the new settings.
    for (const std::string* field : {&newAddress, &newGateway, &newMask, &hostAddress})
        if (!IsIPv4(*field)) {
            LogLine(kMsgBadInput);
            Button1Enabled = true;
            return {};
        }
    // The gateway compares the host with its own address: the plain dotted forms go out.
    const std::string text =
        SetIpText(CanonicalIPv4(hostAddress), CanonicalIPv4(newAddress), CanonicalIPv4(newMask),
                  CanonicalIPv4(newGateway), obtainAutomatically);
    const TUdpTarget target = UdpTarget();
    // The job holds its own copies of text and target and reads no member of the dialog.
    return [text, target] {
        const auto reply = ExchangeDatagram(text, kSetIpReplyMs, target);
        const bool ok = reply && *reply == "success!";
        LogLine(ok ? kMsgChanged : kMsgNotChanged);
        return ok;
    };
}

bool TfmUdpset::Change() {
    auto job = ChangeClick();
    if (!job) return false;
    const bool ok = job();
    ChangeDone();
    return ok;
}

} // namespace vesk
