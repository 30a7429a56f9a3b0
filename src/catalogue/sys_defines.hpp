#pragma once
// The catalogue of device models and value types, read once from the INI files of
// devices/ and types/ and read-only afterwards.
#include "common/strings.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vesk {

// Two parallel lists: the key names of one section in file order and their values.
struct TTidString {
    TStrings keys;
    TStrings values;
};

// The model of every gateway the editors create or import.
inline constexpr const char* kHostModel = "HX300R";

struct TDevice {
    std::string display = "none";
    std::string note;
    std::string key;    // key numbers of a wall panel, e.g. "1-4,9"
    std::string sensor; // sensor input numbers, same format
    TTidString ports;
    std::string model; // file key
};

struct TType {
    int id = 0; // 4 scene, 5 timer, 6 group; anything else: a device port
    std::string name;
    std::string note;
    std::string data1 = "null", data2 = "null", data3 = "null", data4 = "null";
    TTidString command;
    TTidString feedback;
    std::string typeKey; // file key
};

class TSysDefines {
  public:
    // Reads every *.ini of dir + "devices/" and dir + "types/" in catalogue order (names
    // compared without regard to case); empty dir: DataPath(). Replaces what was loaded.
    void Load(const std::string& dir = {});

    const std::vector<std::unique_ptr<TDevice>>& devices() const { return devices_; }
    const std::vector<std::unique_ptr<TType>>& types() const { return types_; }

    // Lookups take the first match in catalogue order; texts compare exactly.
    const TDevice* FindDevice(const std::string& model) const;
    // Empty when no model has that display.
    std::string ModelOfDisplay(const std::string& display) const;
    // The argument is trimmed; an empty one finds nothing.
    const TType* FindTypeByName(const std::string& name) const;
    const TType* FindType(const std::string& typeKey) const;
    // "boolean": on, off; "uint8": 0 .. 255; anything else: empty.
    static void FillValueList(const std::string& kind, TStrings& list);
    // The type's feedback values (field 0 of each is a mode name); none for no type.
    static const TStrings* FeedbackNames(const TType* type);
    // Code (the [feedback] key) of the first mode with that name; -1 when none.
    static int FeedbackCode(const TType& type, const std::string& modeName);

  private:
    std::vector<std::unique_ptr<TDevice>> devices_;
    std::vector<std::unique_ptr<TType>> types_;
};

// Key numbers of an [input] key/sensor text: pieces a-b or n, in the order given; a
// piece whose end is below its start adds nothing, a part that is not a number counts
// as 0. At most kMaxInputNumbers numbers come back.
constexpr size_t kMaxInputNumbers = 65536;
std::vector<int> KeysFromRange(const std::string& text);

// Key of a definition file: its name cut before the first "." and trimmed.
std::string FileKey(const std::string& fileName);
// [define] id of a type: decimal with a sign, or hexadecimal after "0x"/"0X"; else 0.
int ParseTypeId(const std::string& text);

} // namespace vesk
