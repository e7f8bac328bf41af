// The template engine with the client's filters on arbitrary templates and
// contexts: the input is a template, optionally followed by a NUL byte and
// a JSON context. Rendering must finish (within its bounds) without a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Log.h"
#include "promo/PTJson.h"
#include "promo/PTTemplating.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool configured = [] {
        // Smaller bounds than the client's keep the fuzzer fast; the code
        // paths are the same.
        RegexKitLite::setMatchTimeLimit(50);
        return true;
    }();
    (void)configured;
    ns::LogCapture quiet;

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view templateText = input.substr(0, nul);
    PTDictionary context;
    if (nul != std::string_view::npos) {
        PT_TQJsonParser parser;
        auto value = parser.fragmentWithString(input.substr(nul + 1));
        if (value && value->isDictionary()) context = value->asDictionary();
    }

    // The same engine as PTTemplating::renderTemplate, with smaller bounds.
    VXTemplateEngine engine;
    engine.maxPasses = 2000;
    engine.maxOutputLength = 1 << 16;
    engine.loadFilter(std::make_shared<PTTemplateFilters>());
    engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(engine));
    (void)engine.processTemplate(templateText, context);
    if (size < 256) (void)PTTemplating::renderTemplate(templateText, context);
    return 0;
}
