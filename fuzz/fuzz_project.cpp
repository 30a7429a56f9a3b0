// Dictionary: xml
// The project file reader. Property: whatever loads, saves to bytes that load again and
// save to the same bytes (load → save → load is a fixed point).
#include "fuzz_util.hpp"
#include "shell/vesk_app.hpp"

#include <memory>
#include <string>

namespace {

vesk::TVeskApp& App() {
    static auto* app = [] {
        auto* a = new vesk::TVeskApp(vesk::fuzz::DataDir());
        a->project.clock = [] { return std::string("2026-01-01 00:00"); };
        return a;
    }();
    return *app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::TVeskApp& app = App();
    std::string reason;
    if (!app.project.TryLoadProjectBytes(std::string(vesk::fuzz::AsView(data, size)), reason))
        return 0;
    const std::string first = app.project.ProjectBytes("fuzz.xml");
    VESK_FUZZ_CHECK(app.project.TryLoadProjectBytes(first, reason));
    const std::string second = app.project.ProjectBytes("fuzz.xml");
    VESK_FUZZ_CHECK(first == second);
    return 0;
}
