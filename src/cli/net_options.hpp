#pragma once
// The gateway address and ports every network command takes.
#include "cli/registry.hpp"
#include "common/log.hpp"

#include <cstdint>
#include <string>

namespace vesk::cli {

struct TNetOptions : TPorts {
    std::string host;
};

inline void AddNetOptions(CLI::App* sub, TNetOptions& o) {
    sub->add_option("--host", o.host, "Gateway IPv4 address")->required();
    AddPortOptions(sub, o);
    AddCatalogueOption(sub);
}

// Passes lines on to the sink it replaced and counts them: a command that failed
// without a word can then say why itself.
struct TLineCount : ILogSink {
    ILogSink* next = CurrentLogSink();
    int count = 0;
    void Line(const std::string& text) override {
        ++count;
        if (next) next->Line(text);
    }
    void Clear() override {
        if (next) next->Clear();
    }
};

inline uint16_t Port(int p) {
    return static_cast<uint16_t>(p);
}

} // namespace vesk::cli
