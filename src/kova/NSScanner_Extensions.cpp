/*
 * Adds single-unit and comment scanning to ns::Scanner by reading its UTF-16 string directly and
 * moving the scan location by hand. Each function leaves the location unchanged when it returns
 * false or throws, and otherwise advances past exactly what it matched; the comment scanners pass
 * the text between the markers to `into`.
 */
#include "kova/NSScanner_Extensions.h"

#include "platform/foundation/Exception.h"

namespace NSScanner_Extensions {

bool isLineBreak(char16_t c) { return c == 0x0A || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029; }

void backtrack(ns::Scanner& scanner, std::size_t count) {
    // Checked before the subtraction, so the location never goes below the start.
    if (count > scanner.scanLocation()) throw ns::Exception("NSGenericException", "Backtracked too far.");
    scanner.setScanLocation(scanner.scanLocation() - count);
}

bool scanCharacter(ns::Scanner& scanner, char16_t c) {
    if (scanner.isAtEnd() || scanner.string()[scanner.scanLocation()] != c) return false;
    scanner.setScanLocation(scanner.scanLocation() + 1);
    return true;
}

bool scanCharacter(ns::Scanner& scanner, char16_t* out) {
    if (scanner.isAtEnd()) return false;
    if (out) *out = scanner.string()[scanner.scanLocation()];
    scanner.setScanLocation(scanner.scanLocation() + 1);
    return true;
}

char16_t currentCharacter(const ns::Scanner& scanner) {
    return scanner.isAtEnd() ? 0 : scanner.string()[scanner.scanLocation()];
}

std::string remainingString(const ns::Scanner& scanner) {
    return scanner.substring(scanner.scanLocation(), scanner.string().size() - scanner.scanLocation());
}

bool scanCPlusPlusStyleComment(ns::Scanner& scanner, std::string* into) {
    const std::u16string& s = scanner.string();
    const std::size_t start = scanner.scanLocation();
    // At the end of the string the compared part is shorter than "//", so it reports a difference
    // instead of matching.
    if (s.compare(start, 2, u"//") != 0) return false;
    std::size_t end = start + 2;
    while (end < s.size() && !isLineBreak(s[end])) ++end;
    // The captured text excludes the slashes and the break; the following loop then consumes the
    // whole run of breaks, so CR LF and blank lines go too.
    if (into) *into = scanner.substring(start + 2, end - start - 2);
    while (end < s.size() && isLineBreak(s[end])) ++end;
    scanner.setScanLocation(end);
    return true;
}

bool scanCStyleComment(ns::Scanner& scanner, std::string* into) {
    const std::u16string& s = scanner.string();
    const std::size_t start = scanner.scanLocation();
    if (s.compare(start, 2, u"/*") != 0) return false;
    const std::size_t close = s.find(u"*/", start + 2);
    if (close == std::u16string::npos)
        throw ns::Exception("NSGenericException", "Started to scan a C style comment but it wasn't terminated.");
    // Only the body is searched for another opener; finding one throws before the location moves.
    if (s.substr(start + 2, close - start - 2).find(u"/*") != std::u16string::npos)
        throw ns::Exception("NSGenericException", "C style comments should not be nested.");
    if (into) *into = scanner.substring(start + 2, close - start - 2);
    // The location lands just past the closer; nothing after it, not even a line break, is
    // consumed.
    scanner.setScanLocation(close + 2);
    return true;
}

}  // namespace NSScanner_Extensions
