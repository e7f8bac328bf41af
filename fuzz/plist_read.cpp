// Property-list reading (either form): bad input must give ns::plist::Error,
// nothing else. What reads must also write back in both forms or be refused
// cleanly.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/plist/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ns::plist;
    Value value;
    try {
        value = read(std::span<const std::uint8_t>(data, size));
    } catch (const Error&) {
        return 0;
    }
    for (Format format : {Format::Xml, Format::Binary}) {
        try {
            const auto bytes = write(value, format);
            (void)read(bytes);
        } catch (const Error&) {
        }
    }
    return 0;
}
