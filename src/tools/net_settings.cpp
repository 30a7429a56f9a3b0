#include "tools/net_settings.hpp"

#include "common/log.hpp"

namespace vesk {

TStrings TfmUdpset::HostsJob(std::atomic<bool>* cancel) {
    TStrings hosts;
    SearchHosts(hosts, cancel);
    return hosts;
}

void TfmUdpset::FillHosts(const TStrings& hosts) {
    const std::string typed = ComboBox1Text;
    ComboBox1Items = hosts;
    if (!typed.empty())
        ComboBox1Text = typed;
    else if (!ComboBox1Items.empty())
        ComboBox1Text = ComboBox1Items.front();
}

void TfmUdpset::Refresh(std::atomic<bool>* cancel) {
    FillHosts(HostsJob(cancel));
}

void TfmUdpset::HostChanged(const std::string& text) {
    ComboBox1Text = text;
    const std::string address = CanonicalIPv4(text);
    if (address.empty()) return;
    Edit1 = address;
    Edit3 = "255.255.255.0";
    Edit2 = address.substr(0, address.rfind('.')) + ".1";
}

TfmUdpset::TChangeJob TfmUdpset::ChangeClick() {
    Button1Enabled = false;
    Edit1 = Trim(Edit1);
    Edit2 = Trim(Edit2);
    Edit3 = Trim(Edit3);
    for (const std::string* field : {&Edit1, &Edit2, &Edit3, &ComboBox1Text})
        if (!IsIPv4(*field)) {
            LogLine(kMsgBadInput);
            Button1Enabled = true;
            return {};
        }
    // The gateway compares the host with its own address: the plain dotted forms go out.
    const std::string text = SetIpText(CanonicalIPv4(ComboBox1Text), CanonicalIPv4(Edit1),
                                       CanonicalIPv4(Edit3), CanonicalIPv4(Edit2), CheckBox1);
    const TUdpTarget target = UdpTarget();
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
