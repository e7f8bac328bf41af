// The command bridge on arbitrary page addresses: the harness makes the
// chain value valid, the input gives the path and the parameters. Nothing
// may crash or hang; a run command calls back only a dotted name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "promo/PTWebViewCommandDispatcher.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Template writes go to a private home, never the user's.
    char dir[] = "/tmp/velmora-fuzz-promo-XXXXXX";
    if (!::mkdtemp(dir)) std::abort();
    ::setenv("VELMORA_HOME", dir, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto nl = input.find('\n');
    std::string_view path = input.substr(0, nl);
    std::string_view params = nl == std::string_view::npos ? std::string_view{} : input.substr(nl + 1);

    auto opData = std::make_shared<PTOperationData>("publisher", false);
    PTWebViewCommandDispatcher d(opData);
    d.removeListenerForPath("/device/uris/open");  // no traffic from the fuzzer
    std::string url = "portalis+sdk://dispatch" + std::string(path) + "?_client_hash=" + d.hashAt(d.counter());
    if (!params.empty()) url += "&" + std::string(params);
    int before = d.counter();
    bool ours = d.dispatchWithURL(url, [](const std::string& cb, const std::string&, const std::optional<PTValue>&) {
        if (!PTCommandDispatcher::isDottedName(cb)) std::abort();
    });
    if (!ours) std::abort();
    if (!d.dispatches().waitUntilAllOperationsAreFinished(10)) std::abort();
    if (d.counter() < before || d.counter() > before + 2) std::abort();
    // The same address again is a replay once it ran: refused.
    int after = d.counter();
    if (after > before) {
        d.dispatchWithURL(url, nullptr);
        if (!d.dispatches().waitUntilAllOperationsAreFinished(10) || d.counter() != after) std::abort();
    }
    return 0;
}
