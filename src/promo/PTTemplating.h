// The one way the cross-promotion client renders its pages and scripts.
//
//   PTTemplating::renderTemplate("Hi [[ name | escape ]]", PTDictionary{{"name", "Tom & Jerry"}});
//
// The engine runs with the standard markers and filters plus the client's
// own two filters:
//   escape        the value's text escaped for HTML
//   json_encode   the value as JSON, safe inside a single-quoted HTML
//                 attribute or a script: "'", "&", "<" and ">" are written as
//                 \u0027, \u0026, \u003c and \u003e. A value JSON cannot hold
//                 (a date, a colour) is written as null, and logged.
// The caller's context is never changed; "set" and loops work on a copy.
// Template errors are not reported; processing goes on or stops as the
// engine's rules say. Any thread may render.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "promo/VXTemplateEngine.h"

class PTTemplating {
public:
    static std::optional<std::string> renderTemplate(std::string_view templateText, const PTDictionary& context);
};

class PTTemplateFilters : public VXTemplateFilter {
public:
    std::vector<std::string> filters() const override { return {"escape", "json_encode"}; }
    std::optional<PTValue> filterInvoked(std::string_view filter, const std::vector<std::string>& args,
                                         const PTValue& value) override;
};
