// Fuzzes ns::format: the input is the format string; the arguments are fixed
// and cover every kind (integers of both signs, reals including NaN and
// infinities, strings, a null string, an object, a pointer).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/foundation/Format.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Ref.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ns::Object* object = new ns::Object();  // kept for the whole run
    std::string_view fmt(reinterpret_cast<const char*>(data), size);
    int local = 0;
    std::string out = ns::format(fmt, 42, -7, 4294967295u, std::numeric_limits<std::int64_t>::min(), 3.5,
                                 std::nan(""), -std::numeric_limits<double>::infinity(), 1e300, "text",
                                 static_cast<const char*>(nullptr), static_cast<const ns::Object*>(object), &local,
                                 'x', 2147483647);
    // Every field is bounded, so the output is too.
    if (out.size() > size * 4200 + 64) __builtin_trap();
    return 0;
}
