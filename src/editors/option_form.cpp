/*
 * Implements the device operation dialog. Opening it with a type splits each command value on
 * commas: field 0 names an operation, and the remaining fields are label/range pairs that fill the
 * four value boxes. In choose mode, OK trims the boxes and closes. In live mode, readData pings
 * the gateway, connects to cmdPort, sends an 0x90 request addressed to deviceId/portNo and feeds
 * the reply to receiver_, whose onFrame keeps only the payload for that port; SendValues sends the
 * four box values in one 0x10 frame. button1Enabled_ is false while an exchange runs.
 */
#include "editors/option_form.hpp"

#include "catalogue/sys_defines.hpp"
#include "comm/ping.hpp"
#include "comm/socket_io.hpp"
#include "common/blocking.hpp"
#include "common/grid_model.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"

#include <chrono>
#include <climits>
#include <thread>

namespace vesk {

namespace {
void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A box text as the live mode sends it: an integer (with a sign) or 0.
long long BoxValue(const std::string& text) {
    std::string t = text;
    bool negative = !t.empty() && (t[0] == '-' || t[0] == '+');
    if (negative) t = t.substr(1);
    // Ten digits at most keeps DigitsValue within long long; eleven or more digits, or any
    // non-digit, give 0.
    if (!IsDigits(t) || t.size() > 10) return 0;
    long long v = DigitsValue(t);
    // Only '-' negates. A leading '+' was stripped above and the value stays positive, so "+7"
    // gives 7 and "-7" gives -7.
    if (text[0] == '-') v = -v;
    if (v < INT_MIN || v > INT_MAX) return 0;
    return v;
}

// At most this many 200 ms waits for the port's reply, so a chatty gateway cannot
// hold the dialog forever.
constexpr int kMaxReplyRounds = 50;
} // namespace

TOptionForm::TOptionForm() {
    // Of each parsed frame, only the two address bytes and the payload reach FrameReceived.
    receiver_.onFrame = [this](tVeskProtocol&, uint8_t, uint8_t, uint8_t high, uint8_t low, uint8_t,
                               const std::string& payload) { FrameReceived(high, low, payload); };
}

std::string TOptionForm::EntryOf(int index) const {
    // Gives an empty entry when there is no type or the index is outside the command values. With
    // no operation selected, ComboBox1Change then sees an empty entry.
    if (!type_ || index < 0 || index >= static_cast<int>(type_->command.values.size())) return {};
    return type_->command.values[static_cast<size_t>(index)];
}

// The order matters. Operations must be listed before SelectOperationOf can find the stored one,
// ComboBox1Change then fills the boxes with that operation's defaults, and only after that does
// SelectValue overwrite them with the stored arguments. Live mode always ends in kCancel.
int TOptionForm::EditOperation(const TType* type, const std::string& value,
                               const std::string& host) {
    if (!type) return kCancel;
    host_ = host;
    type_ = type;
    operations_.clear();
    for (const auto& v : type->command.values)
        operations_.push_back(FieldAt(0, v, ","));
    selected_ = operations_.empty() ? -1 : 0;
    // A stored "无" counts as nothing chosen, so SelectOperationOf returns early and the selection
    // stays on the first operation.
    std::string v = value == "无" ? std::string() : value;
    SelectOperationOf(v);
    ComboBox1Change();
    SelectValue(v);
    if (host.empty()) {
        label5_ = "  ";
    } else {
        // The read waits on the gateway; the window keeps repainting meanwhile.
        std::string value;
        // With readOnOpen false, value stays empty, so Label5 is blank until SetLabel5 is called.
        if (readOnOpen) RunBlocking([&] { value = readData(host); });
        label5_ = value;
    }
    bool ok = ShowModal();
    return ok && host_.empty() ? kOk : kCancel;
}

void TOptionForm::SelectOperation(int index) {
    // An index outside the list becomes -1, which ComboBox1Change turns back into 0 whenever any
    // operation exists.
    selected_ = index >= 0 && index < static_cast<int>(operations_.size()) ? index : -1;
    ComboBox1Change();
}

// The fields after the operation name come in label,range pairs. For example, with an entry
// "Set,Level,0-3,Speed,5", box 0 gets items 0..3 with text "0" and range 0..3, and box 1 gets the
// fixed text "5", no items and range 5..5.
void TOptionForm::ComboBox1Change() {
    if (selected_ < 0 && !operations_.empty()) selected_ = 0;
    std::string entry = EntryOf(selected_);
    for (int k = 0; k < 4; ++k) {
        auto& box = boxes_[static_cast<size_t>(k)];
        auto& range = ranges_[static_cast<size_t>(k)];
        std::string label = FieldAt(1 + 2 * k, entry, ",");
        std::string r = FieldAt(2 + 2 * k, entry, ",");
        labels_[static_cast<size_t>(k)] = label + "  ";
        // Each box is reset first, so items and text from the previously chosen operation never
        // carry over.
        box = TValueBox{};
        if (IsDigits(r)) {
            box.text = r;
            range.lo = range.hi = DigitsValue(r);
        } else {
            std::string a = FieldAt(0, r, "-"), b = FieldAt(1, r, "-");
            // An end that is not all digits counts as 0, so "x-9" gives the range 0..9.
            range.lo = IsDigits(a) ? DigitsValue(a) : 0;
            range.hi = IsDigits(b) ? DigitsValue(b) : 0;
            // The list is capped at kMaxListItems entries. For example, 0-100000 lists 0..65535
            // while the range kept for validation stays 0..100000. When hi < lo, the box gets no
            // items and no text.
            long long last = std::min(range.hi, range.lo + kMaxListItems - 1);
            for (long long i = range.lo; i <= last; ++i)
                box.items.push_back(std::to_string(i));
            if (!box.items.empty()) box.text = box.items.front();
        }
        box.enabled = !Trim(label).empty();
    }
}

// For "Set(1,2,3,4)" the name "Set" is looked up. An unknown name leaves the selection at -1,
// while an empty name leaves it untouched.
void TOptionForm::SelectOperationOf(const std::string& value) {
    std::string op = Trim(FieldAt(0, value, "("));
    if (op.empty()) return;
    selected_ = -1;
    for (size_t i = 0; i < operations_.size(); ++i)
        if (operations_[i] == op) {
            selected_ = static_cast<int>(i);
            return;
        }
}

void TOptionForm::SelectValue(const std::string& value) {
    std::string v = value == "无" ? std::string() : value;
    SelectOperationOf(v);
    // Takes the text between the first "(" and the next ")". For example, "Set(1, 2,,4)" puts "1",
    // "2" and "4" into boxes 0, 1 and 3 and leaves box 2 as it was, because ComboBox1Change is not
    // run here.
    std::string args = Trim(FieldAt(0, Trim(FieldAt(1, v, "(")), ")"));
    for (int k = 0; k < 4; ++k) {
        std::string part = Trim(FieldAt(k, args, ","));
        if (!part.empty()) boxes_[static_cast<size_t>(k)].text = part;
    }
}

void TOptionForm::SetBoxText(int k, const std::string& text) {
    if (k >= 0 && k < 4) boxes_[static_cast<size_t>(k)].text = text;
}

std::string TOptionForm::OperationText() const {
    // With no selection the name is empty, which gives "(a,b,c,d)". Disabled boxes still
    // contribute their text.
    std::string name = selected_ >= 0 ? operations_[static_cast<size_t>(selected_)] : "";
    return name + "(" + boxes_[0].text + "," + boxes_[1].text + "," + boxes_[2].text + "," +
           boxes_[3].text + ")";
}

// Checks boxes 0..3 in order and reports only the first bad one. IsDigits rejects signs, so "-1"
// always fails; with range 5..5, a text of "6" gives the label followed by "的值必须为5".
std::string TOptionForm::CheckValues() const {
    if (operations_.empty()) return "没有可选的操作";
    for (int k = 0; k < 4; ++k) {
        const auto& box = boxes_[static_cast<size_t>(k)];
        if (!box.enabled) continue;
        const TRange& r = ranges_[static_cast<size_t>(k)];
        std::string t = Trim(box.text);
        bool ok = IsDigits(t) && DigitsValue(t) >= r.lo && DigitsValue(t) <= r.hi;
        if (ok) continue;
        std::string label = Trim(labels_[static_cast<size_t>(k)]);
        if (r.hi < r.lo) return label + "没有可选的值";
        if (r.lo == r.hi) return label + "的值必须为" + std::to_string(r.lo);
        return label + "的值必须为" + std::to_string(r.lo) + "到" + std::to_string(r.hi) +
               "之间的整数";
    }
    return {};
}

// Without a type the range check is skipped. Every one of the four boxes, enabled or not, must
// still give 0..255 through BoxValue, and a box without a label is named 参数1..参数4.
std::string TOptionForm::CheckSendValues() const {
    if (type_) {
        std::string error = CheckValues();
        if (!error.empty()) return error;
    }
    for (int k = 0; k < 4; ++k) {
        long long v = BoxValue(Trim(boxes_[static_cast<size_t>(k)].text));
        if (v >= 0 && v <= 255) continue;
        std::string label = Trim(labels_[static_cast<size_t>(k)]);
        if (label.empty()) label = "参数" + std::to_string(k + 1);
        return label + "的值必须为0到255之间的整数";
    }
    return {};
}

bool TOptionForm::ValuesAccepted() const {
    // Live mode: 256 would go out as 0x00 and -1 as 0xFF, reported as sent.
    const std::string error = host_.empty() ? CheckValues() : CheckSendValues();
    if (error.empty()) return true;
    LogLine(error);
    return false;
}

bool TOptionForm::OkClick() {
    if (!ValuesAccepted()) return false;
    // Live mode always returns false, so the dialog stays open for further sends. The success line
    // is logged only when SendValues reports that the frame went out.
    if (!host_.empty()) {
        bool sent = false;
        RunBlocking([this, &sent] { sent = SendValues(host_); });
        // What went out, so the log tells what "确定" did.
        if (sent)
            LogLine("已发送 " + OperationText() + " 至 " + host_ + " 设备" +
                    std::to_string(deviceId) + " 端口" + std::to_string(portNo));
        return false;
    }
    // OperationText returns these trimmed texts to the caller after the dialog closes.
    for (auto& box : boxes_)
        if (box.enabled) box.text = Trim(box.text);
    return true;
}

bool TOptionForm::AddressFits() const {
    // The device id and the port number each travel as one address byte of the frame.
    if (deviceId < 0 || deviceId > 255) {
        LogLine("设备ID超出范围:" + std::to_string(deviceId));
        return false;
    }
    if (portNo < 0 || portNo > 255) {
        LogLine("端口号超出范围:" + std::to_string(portNo));
        return false;
    }
    return true;
}

void TOptionForm::FrameReceived(uint8_t addressHigh, uint8_t addressLow,
                                const std::string& payload) {
    // Frames for other devices or ports are ignored, and a later matching frame replaces an
    // earlier one.
    if (addressHigh == deviceId && addressLow == portNo) answer_ = payload;
}

// Returns the port's value as four hex digits plus two spaces, or an empty string on any failure
// or when the reply is not exactly 4 bytes.
std::string TOptionForm::readData(const std::string& host) {
    if (!AddressFits()) return {};
    if (!PingHost(host)) {
        LogLine("连接失败！");
        return {};
    }
    button1Enabled_ = false;
    net::TSocket sock = net::ConnectTcp(CanonicalIPv4(host), cmdPort, connectTimeoutMs);
    if (!sock.isOpen()) {
        button1Enabled_ = true;
        LogLine("连接失败!");
        return {};
    }
    Pause(20);
    std::string request =
        tVeskProtocol::makeFrame(kFrameHead, 0x00, 0x90, static_cast<uint8_t>(deviceId),
                                 static_cast<uint8_t>(portNo), 0x00, {});
    if (!net::SendAll(sock.fd(), request, connectTimeoutMs)) {
        button1Enabled_ = true;
        LogLine("连接失败!");
        return {};
    }
    // Cleared before reading, so the loop ends only on a reply received during this exchange.
    answer_.clear();
    // Each round waits up to replyWaitMs. The loop stops on a matching reply, a silent wait, a
    // closed socket or an error, so with the defaults it lasts at most 50 × 200 ms = 10 s.
    for (int round = 0; round < kMaxReplyRounds && answer_.empty(); ++round) {
        std::string chunk;
        net::TReadResult r = net::ReadAvailable(sock.fd(), chunk, replyWaitMs);
        if (r.bytes > 0) receiver_.feed(chunk);
        if (r.bytes == 0 || r.closed || r.error) break;
    }
    std::string result;
    if (answer_.size() == 4) {
        // The first two payload bytes form the value with the low byte first; for example, 0x34
        // 0x12 gives 0x1234.
        unsigned v = static_cast<uint8_t>(answer_[1]) * 256u + static_cast<uint8_t>(answer_[0]);
        result = IntToHex(v, 4) + "  ";
    }
    Pause(20);
    sock.close();
    button1Enabled_ = true;
    return result;
}

// Unlike readData, a failure after the ping is logged once at the end, and button1Enabled_ is
// restored on every path that got past the ping.
bool TOptionForm::SendValues(const std::string& host) {
    if (!AddressFits()) return false;
    if (std::string error = CheckSendValues(); !error.empty()) {
        LogLine(error);
        return false;
    }
    if (!PingHost(host)) {
        LogLine("连接失败！");
        return false;
    }
    button1Enabled_ = false;
    net::TSocket sock = net::ConnectTcp(CanonicalIPv4(host), cmdPort, connectTimeoutMs);
    bool ok = sock.isOpen();
    if (ok) {
        Pause(20);
        // Box texts are trimmed in place, so the values sent match the OperationText that OkClick
        // logs.
        for (int k = 3; k >= 0; --k)
            boxes_[static_cast<size_t>(k)].text = Trim(Box(k).text);
        auto byte = [&](int k) { return static_cast<uint8_t>(BoxValue(Box(k).text) & 0xFF); };
        // Box 3 is placed first in the frame and box 0 last. CheckSendValues above already limited
        // each value to 0..255, so the 0xFF mask drops nothing.
        std::string frame =
            makeValueFrame(kFrameHead, 0x00, 0x10, static_cast<uint8_t>(deviceId),
                           static_cast<uint8_t>(portNo), 0x00, byte(3), byte(2), byte(1), byte(0));
        ok = net::SendAll(sock.fd(), frame, connectTimeoutMs);
        Pause(20);
        sock.close();
    }
    button1Enabled_ = true;
    if (!ok) LogLine("连接失败!");
    return ok;
}

int OpenPortOperation(TOptionForm& form, const TSysDefines& defs, const TGridModel& grid, int row,
                      const std::string& host, int deviceId) {
    // Row 0 is taken as the header, so rows below 1 are refused. The nine-digit limit keeps the
    // port within int, and AddressFits later refuses ports above 255.
    std::string port = Trim(grid.Cell(0, row));
    if (row < 1 || !IsDigits(port) || port.size() > 9) return TOptionForm::kCancel;
    const TType* type = defs.FindTypeByName(grid.Cell(1, row));
    if (!type) return TOptionForm::kCancel;
    form.deviceId = deviceId;
    form.portNo = static_cast<int>(DigitsValue(port));
    return form.EditOperation(type, "", host);
}

} // namespace vesk
