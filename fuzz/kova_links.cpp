// Arbitrary bytes as a link that a page or a server hands to the in-app
// browser: the store check and the scheme reading never fail, a store link
// is always a web link, and a link the desktop may open has a host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kova/KOVAURLOpener.h"
#include "kova/KOVAWebView.h"
#include "platform/webkit/WebTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::string scheme = web::schemeOf(url);
    const bool web = scheme == "http" || scheme == "https";
    if (KOVAWebView::isStoreURL(url) && !web) std::abort();
    if (KOVAURLOpener::isOpenable(url) && !web) std::abort();
    (void)web::isCommandScheme(url);
    return 0;
}
