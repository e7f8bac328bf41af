/*
 * Reads the user's language and country from the first locale environment variable that is set and
 * not empty. parse() cuts away any codeset and modifier, splits at '_', and keeps a language only
 * if it is 2 or 3 lowercase ASCII letters. It keeps a country only if it is exactly 2 uppercase
 * letters.
 */
#include "platform/foundation/Locale.h"

#include <cstdlib>

namespace ns::locale {
namespace {

bool allLetters(std::string_view s, bool upper) {
    for (char c : s) {
        if (upper ? (c < 'A' || c > 'Z') : (c < 'a' || c > 'z')) return false;
    }
    // Returns false for an empty string, so "_US" gives no language.
    return !s.empty();
}

Codes current() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return parse(v);
    }
    return {};
}

}  // namespace

Codes parse(std::string_view name) {
    // language[_territory][.codeset][@modifier]
    name = name.substr(0, name.find_first_of(".@"));
    std::string_view language = name.substr(0, name.find('_'));
    // The country is whatever follows the first '_'. If there is no '_', the country is empty.
    std::string_view country = language.size() < name.size() ? name.substr(language.size() + 1) : std::string_view();
    Codes codes;
    if (language.size() < 2 || language.size() > 3 || !allLetters(language, false)) return codes;
    codes.language = std::string(language);
    if (country.size() == 2 && allLetters(country, true)) codes.country = std::string(country);
    return codes;
}

std::string languageCode() { return current().language; }
std::string countryCode() { return current().country; }

}  // namespace ns::locale
