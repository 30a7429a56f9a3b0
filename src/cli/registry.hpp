#pragma once
// Each command file registers its subcommands here, so commands live in their own files.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>

namespace vesk::cli {

// Options every command understands.
struct TCommonOptions {
    std::string catalogue; // folder holding devices/ and types/; empty: beside the program
};
TCommonOptions& Common();

using TRegisterFn = std::function<void(CLI::App&)>;

// Commands run inside CLI11 callbacks and report their exit code here.
void SetExitCode(int code);
int ExitCode();

struct TRegistrar {
    TRegistrar(const char* order, TRegisterFn fn);
};

void RegisterAll(CLI::App& app);

// Adds --catalogue to a subcommand.
void AddCatalogueOption(CLI::App* sub);

} // namespace vesk::cli
