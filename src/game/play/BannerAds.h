// The game screen's side of the banner advertising: the delegate a banner
// slot reports to, and the source that makes banner slots. Until the
// advertising client installs a source there is none, and asking for a
// banner gives nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/coregraphics/CGGeometry.h"
#include "platform/foundation/Ref.h"

namespace uikit {
class UIView;
class UIViewController;
}  // namespace uikit

// What a banner slot asks of the screen it is shown on.
class AdWispDelegate {
public:
    virtual ~AdWispDelegate() = default;
    virtual std::string publisherIdForAd(uikit::UIView* ad) = 0;
    virtual uikit::UIViewController* currentViewControllerForAd(uikit::UIView* ad) = 0;
    // The slot's first ad has loaded (main thread).
    virtual void didReceiveAd(uikit::UIView* ad) {}
    virtual void didFailToReceiveAd(uikit::UIView* ad) {}
};

// Makes banner slots. The slot reports to the delegate (not retained) until
// clearDelegate.
class BannerSource {
public:
    virtual ~BannerSource() = default;
    // A slot of the size (the pad's 748 x 110) or of the default phone size
    // (320 x 48) when size is zero; null when no slot can be made.
    virtual ns::Ref<uikit::UIView> requestAd(CGSize size, AdWispDelegate* delegate) = 0;
    virtual void clearDelegate(uikit::UIView* ad) = 0;

    // The process's source; null (the default) makes no banners.
    static std::shared_ptr<BannerSource> const& current();
    static void setCurrent(std::shared_ptr<BannerSource> source);
};
