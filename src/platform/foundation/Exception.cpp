/*
 * Logs where the assertion failed and its text, then throws AssertionError with that text.
 */
#include "platform/foundation/Exception.h"

#include "platform/foundation/Log.h"

namespace ns {

void assertionFailed(const char* text, const char* file, int line) {
    Log("Assertion failure at %s:%d: %s", file, line, text);
    throw AssertionError(text);
}

}  // namespace ns
