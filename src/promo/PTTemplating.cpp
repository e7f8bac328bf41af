#include "promo/PTTemplating.h"

#include "promo/PTJson.h"
#include "promo/PTStringUtil.h"

std::optional<std::string> PTTemplating::renderTemplate(std::string_view templateText, const PTDictionary& context) {
    VXTemplateEngine engine;
    engine.loadFilter(std::make_shared<PTTemplateFilters>());
    engine.setMatcher(ICUTemplateMatcher::matcherWithTemplateEngine(engine));
    return engine.processTemplate(templateText, context);
}

namespace {

// JSON text that can stand inside a single-quoted attribute or a script
// element: the characters that would end or change those are written as
// \u escapes, which any JSON reader decodes to the same value.
std::string markupSafe(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        switch (c) {
            case '\'': out += "\\u0027"; break;
            case '&': out += "\\u0026"; break;
            case '<': out += "\\u003c"; break;
            case '>': out += "\\u003e"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::optional<PTValue> PTTemplateFilters::filterInvoked(std::string_view filter, const std::vector<std::string>&,
                                                        const PTValue& value) {
    if (filter == "escape") return PTValue(PTStringUtil::stringByHtmlEscapingString(value.description()));
    if (filter == "json_encode") {
        PT_TQJsonWriter writer;
        std::optional<std::string> json = writer.stringWithFragment(value);
        if (!json) {
            PTLogWarning("json_encode wrote null in place of a value JSON cannot hold. Error trace is: %@",
                         PTDescription(writer.errorTrace()));
            return PTValue("null");
        }
        return PTValue(markupSafe(*json));
    }
    return value;
}
