// A datagram answering "search all".
#include "comm/udp_link.hpp"
#include "common/strings.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string address =
        vesk::ReplyAddress(std::string_view(reinterpret_cast<const char*>(data), size));
    // An empty result means no address was taken from the datagram; any other result must already
    // be a valid IPv4 address in canonical form, or the run traps.
    if (!address.empty() && (!vesk::IsIPv4(address) || vesk::CanonicalIPv4(address) != address))
        __builtin_trap();
    return 0;
}
