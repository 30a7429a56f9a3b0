/*
 * Builds a device record's default port list from its catalogue model, and joins a port's four
 * note fields into one display string.
 */
#include "editors/dev_node_data.hpp"

namespace vesk {

void BuildPorts(TDevNodeData& record, const TSysDefines& defs) {
    record.ports.clear();
    // Without a catalogue model the record is left with no ports.
    if (!record.info.dev) return;
    const TStrings& values = record.info.dev->ports.values;
    record.ports.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        TDevPortData p;
        p.port = static_cast<int>(i + 1);
        p.type = defs.FindType(FieldAt(0, values[i], ","));
        record.ports.push_back(std::move(p));
    }
}

std::string JoinedNotes(const TDevPortData& port) {
    std::string t = port.name1;
    for (const std::string* part : {&port.name2, &port.name3, &port.name4})
        t = Trim(t + " " + *part);
    return t;
}

} // namespace vesk
