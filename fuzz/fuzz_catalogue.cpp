// Dictionary: ini
// Catalogue load from definition files. The input holds up to eight files separated by
// lines "=====": the odd ones go to devices/, the even ones to types/. Property: every
// loaded model and type is found again by its key, and every lookup the editors make
// on it stays in bounds.
#include "catalogue/sys_defines.hpp"
#include "common/paths.hpp"
#include "fuzz_util.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = vesk::fuzz::ScratchDir() + "/catalogue/";
    vesk::fuzz::EmptyDir(root);
    VESK_FUZZ_CHECK(vesk::EnsureDir(root + "devices") && vesk::EnsureDir(root + "types"));
    std::string_view in = vesk::fuzz::AsView(data, size);
    const std::string_view separator = "\n=====\n";
    for (int n = 0; n < 8 && !in.empty(); ++n) {
        const size_t cut = in.find(separator);
        const std::string_view file = in.substr(0, cut);
        const std::string dir = root + (n % 2 == 0 ? "devices/" : "types/");
        vesk::fuzz::WriteFile(dir + "f" + std::to_string(n) + (n % 3 ? ".ini" : ".INI"), file);
        in = cut == std::string_view::npos ? std::string_view{} : in.substr(cut + separator.size());
    }

    vesk::TSysDefines defs;
    defs.Load(root);
    for (const auto& d : defs.devices()) {
        VESK_FUZZ_CHECK(defs.FindDevice(d->model) != nullptr);
        VESK_FUZZ_CHECK(d->ports.keys.size() == d->ports.values.size());
        defs.ModelOfDisplay(d->display);
        VESK_FUZZ_CHECK(vesk::KeysFromRange(d->key).size() <= vesk::kMaxInputNumbers);
        VESK_FUZZ_CHECK(vesk::KeysFromRange(d->sensor).size() <= vesk::kMaxInputNumbers);
    }
    for (const auto& t : defs.types()) {
        VESK_FUZZ_CHECK(defs.FindType(t->typeKey) != nullptr);
        VESK_FUZZ_CHECK(t->command.keys.size() == t->command.values.size());
        VESK_FUZZ_CHECK(t->feedback.keys.size() == t->feedback.values.size());
        defs.FindTypeByName(t->name);
        vesk::TStrings values;
        vesk::TSysDefines::FillValueList(t->data1, values);
        if (const vesk::TStrings* names = vesk::TSysDefines::FeedbackNames(t.get()))
            for (const auto& name : *names)
                vesk::TSysDefines::FeedbackCode(*t, name);
    }
    return 0;
}
