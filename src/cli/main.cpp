#include "cli/registry.hpp"
#include "common/log.hpp"
#include "common/strings.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
        // Texts from files and gateways must not drive the terminal.
        const std::string shown = EscapeControls(text, true);
        std::fputs(shown.c_str(), stdout);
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

void AddPortOptions(CLI::App* sub, TPorts& ports) {
    sub->add_option("--cmd-port", ports.cmdPort, "Command port")->check(CLI::Range(1, 65535));
    sub->add_option("--file-port", ports.filePort, "File service port")
        ->check(CLI::Range(1, 65535));
    sub->add_option("--udp-port", ports.udpPort, "UDP port")->check(CLI::Range(1, 65535));
}

// For the shell's completion: the commands and options that may follow the given words,
// read from the same command tree the parser uses, so the two never disagree.
int PrintCompletions(CLI::App& app, int argc, char** argv) {
    CLI::App* at = &app;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.empty() || word[0] == '-') continue;
        try {
            at = at->get_subcommand(word);
        } catch (const CLI::OptionNotFound&) {
        }
    }
    for (const CLI::App* sub : at->get_subcommands({}))
        std::cout << sub->get_name() << '\n';
    for (const CLI::Option* opt : at->get_options())
        for (const std::string& name : opt->get_lnames())
            std::cout << "--" << name << '\n';
    return 0;
}

} // namespace vesk::cli

int main(int argc, char** argv) {
    using namespace vesk::cli;
    CLI::App app{"vesk - command-line tool of the Vesk editor"};
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("vesk ") + VESK_VERSION);
    TStdoutLog log;
    vesk::SetLogSink(&log);
    app.add_option("--catalogue", Common().catalogue,
                   "Folder holding devices/ and types/ (default: beside the program)");
    RegisterAll(app);
    if (argc >= 2 && std::string(argv[1]) == "__complete") return PrintCompletions(app, argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }
    const int code = ExitCode();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // What the commands made (MakeApp) is left to the system: freeing a large project's
    // trees node by node takes longer than reading them.
    std::_Exit(code);
}
