#pragma once
// Each command file registers its subcommands here, so commands live in their own files.
#include "comm/vesk_protocol.hpp"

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

// Adds --catalogue to a subcommand (the program itself takes it too, before the command).
void AddCatalogueOption(CLI::App* sub);

// The gateway's three ports. Every network command takes all three, so one command line
// prefix serves every command, also where a command leaves a port unused.
struct TPorts {
    int cmdPort = kCommandPort;
    int filePort = kFilePort;
    int udpPort = kUdpPort;
};
void AddPortOptions(CLI::App* sub, TPorts& ports);

} // namespace vesk::cli
