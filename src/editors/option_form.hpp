#pragma once
// The device operation dialog TOptionForm ("设备操作"). Choose mode (no gateway): the
// user picks an operation of a value type and its four option values, and the caller
// takes OperationText. Live mode (a gateway): the dialog belongs to one port of one bus
// device; opening reads the port's value, every "确定" writes the chosen values.
#include "comm/vesk_protocol.hpp"
#include "common/dialog.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct TType;
class TSysDefines;
class TGridModel;

class TOptionForm : public TDialog {
  public:
    static constexpr const char* kCaption = "设备操作";
    static constexpr int kOk = 1;
    static constexpr int kCancel = 2;
    // A range a-b offers at most this many list items (validation uses the whole range).
    static constexpr long long kMaxListItems = 65536;

    struct TValueBox {
        std::string text;
        std::vector<std::string> items; // empty: a fixed value or nothing to choose
        bool enabled = false;
    };
    // One option's allowed values: lo..hi (a fixed value has lo == hi; hi < lo: none).
    struct TRange {
        long long lo = 0, hi = 0;
    };

    TOptionForm();

    // Live mode: the port's device and number, set by the caller before EditOperation.
    int deviceId = 0;
    int portNo = 0;
    // Gateway command port (tests use another).
    uint16_t cmdPort = kCommandPort;
    int connectTimeoutMs = 2000;
    int replyWaitMs = 200;
    // Live mode reads the port while opening. A GUI that runs the exchange on a worker
    // clears this, calls readData there and hands the result to SetLabel5.
    bool readOnOpen = true;

    // 1 after "确定" in choose mode, otherwise 2. host empty: choose mode.
    int EditOperation(const TType* type, const std::string& value, const std::string& host);
    std::string OperationText() const;

    // The operation list (ComboBox1) and its selection (-1: none).
    const std::vector<std::string>& Operations() const { return operations_; }
    int SelectedOperation() const { return selected_; }
    // Selects an operation as the user does; runs ComboBox1Change.
    void SelectOperation(int index);
    void ComboBox1Change();
    // Takes a stored operation text into the selection and the boxes.
    void SelectValue(const std::string& value);

    // Label1..Label4 (each ends in two spaces) and ComboBox2..ComboBox5 (k = 0..3).
    const std::string& Label(int k) const { return labels_[static_cast<size_t>(k)]; }
    const TValueBox& Box(int k) const { return boxes_[static_cast<size_t>(k)]; }
    TRange Range(int k) const { return ranges_[static_cast<size_t>(k)]; }
    // Text typed or chosen in a value box.
    void SetBoxText(int k, const std::string& text);
    // The header value (Label5): the port's value in live mode, two spaces otherwise.
    const std::string& Label5() const { return label5_; }
    void SetLabel5(const std::string& text) { label5_ = text; }
    bool LiveMode() const { return !host_.empty(); }
    bool Button1Enabled() const { return button1Enabled_; }
    const TType* Type() const { return type_; }
    const std::string& Host() const { return host_; }

    // "确定": live mode sends the values and stays open (false; a GUI may instead run
    // SendValues(Host()) on a worker when LiveMode()); choose mode closes
    // with OK (true) when every enabled option holds a whole number within its range,
    // otherwise it logs which option is wrong and stays open.
    bool OkClick();
    // The check "确定" starts with (CheckValues, in live mode CheckSendValues): false
    // after logging what is wrong.
    bool ValuesAccepted() const;
    // Empty when the enabled options are acceptable, else the message. A type without
    // operations offers nothing to accept.
    std::string CheckValues() const;
    // What live mode checks before it sends: with a type, CheckValues; and every value
    // must fit the one byte it travels in (0..255). Empty when acceptable, else the
    // message in choose mode's words.
    std::string CheckSendValues() const;

    // Live mode exchanges (synchronous; the GUI runs them off its thread).
    std::string readData(const std::string& host);
    bool SendValues(const std::string& host);
    // Payload of the reply that matched deviceId and portNo.
    const std::string& Answer() const { return answer_; }

  private:
    void FrameReceived(uint8_t addressHigh, uint8_t addressLow, const std::string& payload);
    std::string EntryOf(int index) const;
    // Selects the operation named before "(" in a stored operation text, if any.
    void SelectOperationOf(const std::string& value);
    bool AddressFits() const;

    const TType* type_ = nullptr;
    std::string host_;
    std::vector<std::string> operations_;
    int selected_ = -1;
    std::array<std::string, 4> labels_;
    std::array<TValueBox, 4> boxes_;
    std::array<TRange, 4> ranges_;
    std::string label5_ = "  ";
    bool button1Enabled_ = true;
    std::string answer_;
    tVeskProtocol receiver_;
};

// The live dialog from the device grid's "操作" column: the port is the number shown in
// column 0 of the row, its type is named in column 1. Does nothing (returns 2) when the
// row holds no port number or no known type.
int OpenPortOperation(TOptionForm& form, const TSysDefines& defs, const TGridModel& grid, int row,
                      const std::string& host, int deviceId);

} // namespace vesk
