// KOVAWebView: the in-app browser as its callers see it: a URL, a back
// button, where to show it, show() and dismiss().
//
// The desktop build has no embedded browser yet: show() hands the URL to
// KOVAURLOpener (http and https only), so a link opens in the desktop's
// browser, and nothing is added to the screen. dismiss() takes the view
// out of its superview (if a caller put it anywhere).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Ref.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIView.h"

namespace uikit {
class UIViewController;
}

class KOVAWebView : public uikit::UIView {
public:
    bool init() { return UIView::init(); }
    bool init(CGRect frame) { return UIView::init(frame); }
    bool init(const std::string& url);

    const std::string& url() const { return url_; }
    // Keeps the URL (an embedded browser would load it here).
    void setUrl(const std::string& url) { url_ = url; }
    uikit::UIButton* backButton() const { return backButton_.get(); }
    void setBackButton(uikit::UIButton* button);
    uikit::UIView* showInView() const { return showInView_; }
    // Not retained.
    void setShowInView(uikit::UIView* view) { showInView_ = view; }
    uikit::UIViewController* showInViewController() const { return showInViewController_; }
    // Not retained.
    void setShowInViewController(uikit::UIViewController* controller) { showInViewController_ = controller; }

    // Hands the URL to the desktop's browser.
    void show();
    void dismiss();

private:
    std::string url_;
    ns::Ref<uikit::UIButton> backButton_;
    uikit::UIView* showInView_ = nullptr;                      // not retained
    uikit::UIViewController* showInViewController_ = nullptr;  // not retained
};
