// Helpers on the platform's string scanner (ns::Scanner), the string-scanner
// twins of the byte scanner's comment helpers. Characters are UTF-16 units;
// 0 stands for "no character" at the end.
#pragma once

#include <string>

#include "platform/foundation/Scanner.h"

namespace NSScanner_Extensions {

// Moves back `count` units; throws ns::Exception("NSGenericException",
// "Backtracked too far.") when that would go before the start (the
// location is then unchanged).
void backtrack(ns::Scanner& scanner, std::size_t count);
// Advances over `c` when it is the current unit.
bool scanCharacter(ns::Scanner& scanner, char16_t c);
// Reads the current unit into `out` and advances; false at the end.
bool scanCharacter(ns::Scanner& scanner, char16_t* out);
// The current unit, 0 at the end.
char16_t currentCharacter(const ns::Scanner& scanner);
std::string remainingString(const ns::Scanner& scanner);

// As CDataScanner's: "//" up to a line break, then the line breaks
// (U+000A, U+000C, U+000D, U+0085, U+2028, U+2029); and "/*" ... "*/",
// throwing "Started to scan a C style comment but it wasn't terminated." or
// "C style comments should not be nested.".
bool scanCPlusPlusStyleComment(ns::Scanner& scanner, std::string* into = nullptr);
bool scanCStyleComment(ns::Scanner& scanner, std::string* into = nullptr);

bool isLineBreak(char16_t c);

}  // namespace NSScanner_Extensions
