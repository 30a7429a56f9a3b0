// The floor of the whole-process benchmarks: a program that parses a project file the
// way the editors' reader does and exits.
#include <pugixml.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vesk_parse_floor FILE\n", stderr);
        return 2;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result r =
        doc.load_file(argv[1], pugi::parse_default | pugi::parse_ws_pcdata_single);
    return r && doc.document_element() ? 0 : 1;
}
