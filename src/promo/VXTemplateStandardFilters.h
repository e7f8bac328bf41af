// The template language's standard filters:
//   uppercase, lowercase, capitalized   the value's text, case-mapped (ICU, root locale)
//   date_format "pattern"               a date formatted with an ICU date pattern
//                                       ("yyyy-MM-dd HH:mm") in the default time zone
//   color_format hex                    a colour as "rrggbb" (components x 255,
//                                       truncated); "000000" for a grey colour
// A filter that does not apply (wrong kind, wrong arguments) returns the
// value unchanged.
#pragma once

#include "promo/VXTemplateEngine.h"

class VXTemplateStandardFilters : public VXTemplateFilter {
public:
    std::vector<std::string> filters() const override;
    std::optional<PTValue> filterInvoked(std::string_view filter, const std::vector<std::string>& args,
                                         const PTValue& value) override;
};
