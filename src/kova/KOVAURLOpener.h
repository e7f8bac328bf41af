// KOVAURLOpener: hands a link to the desktop's browser, and nothing else.
//
//   KOVAURLOpener::openURL("https://example.com/news");   // xdg-open, no shell
//
// Links come from servers, so only http and https addresses with a host
// and without white space or control characters are opened; anything else
// ("file:", "javascript:", a bare word) is logged and dropped. The link then
// goes to the application's openURL: one argument of xdg-open, started
// without a shell and reaped in the background; nothing waits for it.
//
// Tests install an opener of their own (a recorder) in place of xdg-open.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class KOVAURLOpener {
public:
    KOVAURLOpener() = delete;

    // True when the link was handed over.
    static bool openURL(const std::string& url);
    // An http or https address with a host and no white space or control
    // characters.
    static bool isOpenable(std::string_view url);

    // Replaces the hand-over to the application (empty restores it). The opener sees only links that
    // passed the check and answers whether it took them.
    using Opener = std::function<bool(const std::string& url)>;
    static void setOpener(Opener opener);
};
