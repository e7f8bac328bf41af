/*
 * Checks links before handing them to an installed opener or to the application. openURL runs
 * isOpenable, logs a cleaned copy of any rejected link and returns false. Otherwise it copies the
 * opener under the mutex, calls it with the lock released and falls back to UIApplication's
 * openURL when none is set.
 */
#include "kova/KOVAURLOpener.h"

#include <cctype>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/uikit/UIApplication.h"

namespace {

std::mutex g_mutex;
KOVAURLOpener::Opener g_opener;

// The link as it may appear in a log line: control characters shown as '?'.
std::string printable(std::string text) {
    // Bytes below 0x20 and DEL become '?', so a link cannot split or break a log line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

bool KOVAURLOpener::isOpenable(std::string_view url) {
    std::size_t hostStart;
    if (startsWithNoCase(url, "http://"))
        hostStart = 7;
    else if (startsWithNoCase(url, "https://"))
        hostStart = 8;
    else
        return false;
    // Space, every control byte and DEL anywhere in the link reject it.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    // A host: something before the path, query or fragment that is not only
    // user information or a port.
    const std::string_view rest = url.substr(hostStart);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return !authority.empty() && authority[0] != ':';
}

bool KOVAURLOpener::openURL(const std::string& url) {
    if (!isOpenable(url)) {
        ns::Log("Not opening '%@': only http and https links are opened", printable(url));
        return false;
    }
    Opener opener;
    {
        std::lock_guard lock(g_mutex);
        opener = g_opener;
    }
    if (opener) return opener(url);
    return uikit::UIApplication::sharedApplication()->openURL(url);
}

void KOVAURLOpener::setOpener(Opener opener) {
    std::lock_guard lock(g_mutex);
    g_opener = std::move(opener);
}
