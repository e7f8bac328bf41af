// Search suggestion replies on arbitrary bytes: the rows the search page
// would show. Whatever the bytes, the reply gives rows only when it is an
// object whose "data" is a non-empty array, and never more rows than that
// array has entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ads/AdWispSearch.h"
#include "kova/KJSONDeserializer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    auto rows = AdWispSearchViewController::suggestionsFromReply(reply);
    if (!rows) return 0;
    auto parsed = KJSONDeserializer().deserializeAsDictionary(reply);
    if (!parsed) std::abort();
    auto it = parsed->find("data");
    if (it == parsed->end() || !it->second.isArray() || it->second.asArray().empty()) std::abort();
    if (rows->size() > it->second.asArray().size()) std::abort();
    return 0;
}
