// The strict JSON codec on arbitrary bytes: bad input gives an error trace
// and nothing else; whatever parses is written (compact, and sorted and
// indented) and reads back as an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "promo/PTJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PT_TQJSON json;
    PTError error;
    auto value = json.fragmentWithString(text, &error);
    if (!value) {
        if (json.errorTrace().empty() || error.code < 1 || error.code > 12) std::abort();
        return 0;
    }
    if (json.objectWithString(text).has_value() != value->isContainer()) std::abort();

    for (bool pretty : {false, true}) {
        json.setSortKeys(pretty);
        json.setHumanReadable(pretty);
        auto written = json.stringWithFragment(*value);
        if (!written) std::abort();  // everything the parser makes can be written
        auto again = json.fragmentWithString(*written);
        if (!again || !(*again == *value)) std::abort();
    }
    (void)value->description();
    return 0;
}
