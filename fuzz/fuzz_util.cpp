/*
 * Backs the shared fuzz helpers: a data path fixed at build time, one scratch directory made on
 * first use and deleted at exit, and file helpers that abort through Fail on any error.
 */
#include "fuzz_util.hpp"

#include "common/paths.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vesk::fuzz {

std::string DataDir() {
    return VESK_DATA "/";
}

namespace {
std::string& Scratch() {
    static std::string dir;
    return dir;
}
void RemoveScratch() {
    if (!Scratch().empty()) DeleteDirTree(Scratch());
}
} // namespace

const std::string& ScratchDir() {
    std::string& dir = Scratch();
    // Made on the first call only: mkdtemp fills in the X's with a unique name under TMPDIR or
    // /tmp, and RemoveScratch is registered at that point.
    if (dir.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/vesk-fuzz-XXXXXX";
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        if (!mkdtemp(name.data())) Fail("mkdtemp");
        dir = name.data();
        std::atexit(RemoveScratch);
    }
    return dir;
}

void EmptyDir(const std::string& dir) {
    // Deletes the whole tree and then recreates dir, so it is left present and empty.
    DeleteDirTree(dir);
    if (!EnsureDir(dir)) Fail("EnsureDir");
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::string error;
    if (!WriteFileBytes(path, std::string(bytes), &error)) Fail("WriteFile");
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz property failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

} // namespace vesk::fuzz
