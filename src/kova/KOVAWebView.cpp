#include "kova/KOVAWebView.h"

#include "kova/KOVAURLOpener.h"

bool KOVAWebView::init(const std::string& url) {
    if (!UIView::init()) return false;
    url_ = url;
    return true;
}

void KOVAWebView::setBackButton(uikit::UIButton* button) {
    if (backButton_) backButton_->removeTarget(this);
    backButton_ = button;
    if (backButton_) backButton_->addTarget(this, NS_SEL(KOVAWebView::dismiss), uikit::UIControlEventTouchUpInside);
}

void KOVAWebView::show() { KOVAURLOpener::openURL(url_); }

void KOVAWebView::dismiss() { removeFromSuperview(); }
