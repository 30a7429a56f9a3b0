#include "cli/registry.hpp"
#include "common/log.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

namespace vesk::cli {

namespace {
std::vector<std::pair<std::string, TRegisterFn>>& Registry() {
    static std::vector<std::pair<std::string, TRegisterFn>> r;
    return r;
}
int g_exit = 0;

// Log lines go to standard output as the memo would show them.
class TStdoutLog : public ILogSink {
  public:
    void Line(const std::string& text) override {
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    void Clear() override {}
};
} // namespace

TCommonOptions& Common() {
    static TCommonOptions c;
    return c;
}

void SetExitCode(int code) {
    g_exit = code;
}
int ExitCode() {
    return g_exit;
}

TRegistrar::TRegistrar(const char* order, TRegisterFn fn) {
    Registry().emplace_back(order, std::move(fn));
}

void RegisterAll(CLI::App& app) {
    auto& r = Registry();
    std::stable_sort(r.begin(), r.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [name, fn] : r)
        fn(app);
}

void AddCatalogueOption(CLI::App* sub) {
    sub->add_option("--catalogue", Common().catalogue,
                    "Folder holding devices/ and types/ (default: beside the program)");
}

} // namespace vesk::cli

int main(int argc, char** argv) {
    using namespace vesk::cli;
    CLI::App app{"vesk - command-line tool of the Vesk editor"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("vesk ") + VESK_VERSION);
    TStdoutLog log;
    vesk::SetLogSink(&log);
    RegisterAll(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }
    return ExitCode();
}
