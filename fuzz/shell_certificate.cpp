// Arbitrary bytes as the bundle's "ServerSecureCA.cer", read as the
// start-up reads it: one DER certificate or none, never a crash.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/AutoreleasePool.h"
#include "platform/foundation/Ref.h"
#include "platform/security/Keychain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ns::AutoreleasePool pool;
    ns::plist::Data der(data, data + size);
    ns::Ref<ns::security::Certificate> certificate = ns::adopt(ns::security::Certificate::createWithData(der));
    if (certificate) {
        (void)certificate->subjectSummary().size();
        (void)certificate->isValidAt(0);
        (void)certificate->description();
    }
    return 0;
}
