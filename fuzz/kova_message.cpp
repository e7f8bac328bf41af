// Arbitrary bytes as the message server's reply, read as the messaging
// service reads it: the parser either keeps an error or gives a message (or
// none), and a message's reading of its fields never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kova/KOVAMessage.h"
#include "platform/foundation/AutoreleasePool.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ns::AutoreleasePool pool;
    auto parser = ns::adopt(ns::make<KOVAMessageParser>());
    const bool read = parser->parse(std::span<const std::uint8_t>(data, size));
    if (read && parser->error()) std::abort();
    const ns::plist::Value result = parser->result();
    KOVAMessage* message = result.object<KOVAMessage>();
    if (!result.isNull() && !message) std::abort();
    if (message) {
        const bool valid = message->isValid();
        if (valid && (!message->messageText() || message->actionType() < 0 || message->actionType() > 2)) std::abort();
        (void)message->description();
    }
    return 0;
}
