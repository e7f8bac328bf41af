// Search ads: a banner that looks like a search field, and the search page
// it opens.
//
// AdWispSearchAdView draws a picture made once when it takes its ad: the
// ad's tile at the left over a background repeated from the search bar's
// first column, a search bar (tinted with the publisher's background colour,
// the ad's text as placeholder) and "Ads by AdWisp" at the right. Its first
// drawing fires the ad's pixels; a tap asks the slot's controller to open
// the search page (displaySearchWithAd).
//
// AdWispSearchBar wraps a UISearchBar (black tint, Cancel shown) and, with a
// tile image, puts the tile at its left over the same repeated background.
#pragma once

#include <optional>
#include <string>

#include "ads/AdWispSingleAdView.h"
#include "platform/foundation/Ref.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UISearchBar.h"
#include "platform/uikit/UIView.h"

class AdWispSearchAdView : public AdWispOldSchoolSingleAdView {
public:
    static constexpr float kLabelMaxWidth = 40, kLabelHeightFactor = 2.2f;

    void setAd(AdWispAd* ad) override;
    // A search banner has no action icon.
    void setActionIcon(uikit::UIImage*) override {}
    void drawRect(uikit::UIGraphicsContext& g, CGRect rect) override;
    void clickDidHappen() override;

    uikit::UIImageView* searchAdImage() const { return searchAdImage_.get(); }
    // Where the parts of the picture went (tests).
    struct Layout {
        CGRect tile{}, searchBar{}, label{};
    };
    const Layout& pictureLayout() const { return pictureLayout_; }

private:
    void makePicture();
    ns::Ref<uikit::UIImageView> searchAdImage_;
    Layout pictureLayout_;
};

class AdWispSearchBar : public uikit::UIView {
public:
    bool initWithFrame(CGRect frame, uikit::UIImage* tileImage);
    bool init(CGRect frame, uikit::UIImage* tileImage) { return initWithFrame(frame, tileImage); }

    // The bar's picture's first column repeated across `frame`'s width with
    // the tile drawn at its place (rectForTileImage), as an image view with
    // that frame.
    static ns::Ref<uikit::UIImageView> tileImageViewWithFrame(CGRect frame, uikit::UIImage* image,
                                                              uikit::UISearchBar* searchBar);

    uikit::UISearchBar* searchBar() const { return searchBar_.get(); }
    uikit::UIImageView* tileBackground() const { return background_.get(); }
    uikit::UISearchBarDelegate* delegate() const { return searchBar_->delegate(); }
    void setDelegate(uikit::UISearchBarDelegate* delegate) { searchBar_->setDelegate(delegate); }
    const std::string& text() const { return searchBar_->text(); }
    void setText(const std::string& text) { searchBar_->setText(text); }
    const std::string& placeholder() const { return searchBar_->placeholder(); }
    void setPlaceholder(const std::string& text) { searchBar_->setPlaceholder(text); }
    void setShowsCancelButton(bool shows) { searchBar_->setShowsCancelButton(shows, true); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override { return searchBar_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return searchBar_->resignFirstResponder(); }

private:
    ns::Ref<uikit::UISearchBar> searchBar_;
    ns::Ref<uikit::UIImageView> background_;
};
