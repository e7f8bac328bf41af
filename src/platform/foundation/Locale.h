// The user's locale as the program reports it to servers: the language and
// country codes of the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty ("de_AT.UTF-8@euro" gives "de" and "AT"). The "C" and "POSIX"
// locales, and anything that is not of the form ll[_CC], give empty codes.
// Read on every call. Number formatting never follows the locale.
#pragma once

#include <string>
#include <string_view>

namespace ns::locale {

std::string languageCode();
std::string countryCode();

// The codes of one locale name; exposed for tests.
struct Codes {
    std::string language;
    std::string country;
};
Codes parse(std::string_view name);

}  // namespace ns::locale
