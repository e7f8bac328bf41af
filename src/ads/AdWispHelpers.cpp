#include "ads/AdWispHelpers.h"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/uikit/UIViewController.h"

bool AdWispModalHelper::isValidViewController(const uikit::UIViewController* controller) {
    return controller != nullptr;
}

const std::vector<std::string>& AdWispBrowserController::browserIcons() {
    static const std::vector<std::string> names{"back", "back_disable", "forward", "forward_disable"};
    return names;
}

int AdWispVideoViewController::audioRoute() {
    // The desktop has no route names; its output is the speaker.
    return 0;
}

namespace {
std::optional<float> floatOf(const ns::plist::Value& v) {
    double d;
    if (v.isInteger() || v.isReal()) {
        d = v.toDouble();
    } else if (v.isString()) {
        const char* text = v.asString().c_str();
        char* end = nullptr;
        d = std::strtod(text, &end);
        if (end == text) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(d) || std::fabs(d) > 1e6) return std::nullopt;
    return static_cast<float>(d);
}
}  // namespace

CGSize AdWispFlexAd::sizeWithValue(const ns::plist::Value* value, CGSize defaultValue) {
    CGSize size = defaultValue;
    if (!value || !value->isArray()) return size;
    const auto& a = value->asArray();
    if (a.size() > 0)
        if (auto w = floatOf(a[0])) size.width = *w;
    if (a.size() > 1)
        if (auto h = floatOf(a[1])) size.height = *h;
    return size;
}
